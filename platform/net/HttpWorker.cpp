#include "platform/net/HttpWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>

#include "platform/net/HttpRequest.h"
#include "platform/net/LocalLocation.h"
#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

constexpr long kMaxRedirects = 8;
// How long the thread sleeps when nothing wakes it; cancellations wake it at once.
constexpr int kIdleWaitMs = 1000;

std::atomic<std::uint64_t> world{1};

// A write into a socket whose peer has gone raises SIGPIPE, whose default action ends the
// program. libcurl avoids the signal where the system lets it but cannot promise to, and with
// CURLOPT_NOSIGNAL (which a client on a thread of its own needs) it no longer ignores it
// around its own calls. A download that breaks off must fail its request, never the game: so
// from the first transfer on (the worker is made once) the process ignores SIGPIPE, and a broken write is an EPIPE
// error. A handler the program installed itself is left alone.
void IgnoreBrokenPipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
}

// The worker, made with the first transfer and stopped when the program exits. libcurl (and
// with it OpenSSL) starts up before the exit handler that stops the worker is registered, so
// OpenSSL's own exit handler runs after the worker's thread has ended and its TLS state has
// been freed. The slot itself is never freed: a request released during exit still finds it.
struct WorkerSlot {
    std::mutex mutex;
    std::unique_ptr<HttpWorker> worker;
    bool stopped = false;

    WorkerSlot() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void Stop() {
        std::lock_guard lock(mutex);
        worker.reset();
        stopped = true;
        curl_global_cleanup();
    }
};

WorkerSlot& Slot() {
    static WorkerSlot* slot = [] {
        auto* made = new WorkerSlot;
        std::atexit([] { Slot().Stop(); });
        return made;
    }();
    return *slot;
}

// Local reads sent and not yet handed back. A headless run waits for them before each frame,
// so they complete on the frame after they were sent. The wait is bounded, and a read stuck
// on a dead disk costs one wait only: later frames go on without waiting until the worker
// hands back a read again.
class LocalReadsInFlight {
public:
    void Add() {
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    void Finish() {
        std::lock_guard lock(mutex_);
        stuck_ = false;
        if (--pending_ == 0) none_.notify_all();
    }
    void WaitForNone() {
        std::unique_lock lock(mutex_);
        if (stuck_) return;
        stuck_ = !none_.wait_for(lock, std::chrono::seconds(30), [this] { return pending_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable none_;
    int pending_ = 0;
    bool stuck_ = false;
};

LocalReadsInFlight& LocalReads() {
    static LocalReadsInFlight* reads = [] {
        auto* made = new LocalReadsInFlight;
        Runtime::AddSettleHook([made] { made->WaitForNone(); });
        return made;
    }();
    return *reads;
}

bool Abandoned(const HttpTransfer& transfer) {
    return transfer.cancelled.load() || transfer.world != HttpWorker::World();
}

}  // namespace

struct HttpWorker::Active {
    CURL* easy = nullptr;
    std::shared_ptr<HttpTransfer> transfer;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Active() {
        if (easy) curl_easy_cleanup(easy);
    }

    static size_t Receive(char* data, size_t size, size_t count, void* self) {
        auto& active = *static_cast<Active*>(self);
        HttpTransfer& transfer = *active.transfer;
        size_t bytes = size * count;
        // Returning less than was given ends the transfer.
        if (transfer.cancelled.load(std::memory_order_relaxed)) return 0;
        if (bytes > transfer.maxBodyBytes - transfer.body.size()) {
            active.tooLarge = true;
            return 0;
        }
        transfer.body.insert(transfer.body.end(), data, data + bytes);
        return bytes;
    }
};

void HttpWorker::Start(std::shared_ptr<HttpTransfer> transfer) {
    WorkerSlot& slot = Slot();
    std::lock_guard slotLock(slot.mutex);
    if (slot.stopped) return;  // the program is ending
    if (!slot.worker) slot.worker = std::make_unique<HttpWorker>();
    HttpWorker& worker = *slot.worker;
    if (transfer->source == HttpTransfer::Source::LocalFile) LocalReads().Add();
    {
        std::lock_guard lock(worker.mutex_);
        worker.inbox_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(worker.multi_);
}

void HttpWorker::Wake() {
    WorkerSlot& slot = Slot();
    std::lock_guard slotLock(slot.mutex);
    if (slot.worker) curl_multi_wakeup(slot.worker->multi_);
}

std::uint64_t HttpWorker::World() { return world.load(); }

void HttpWorker::ForgetWorld() {
    ++world;
    Wake();
}

HttpWorker::HttpWorker() {
    IgnoreBrokenPipes();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    for (auto& active : active_) curl_multi_remove_handle(multi_, active->easy);
    active_.clear();
    curl_multi_cleanup(multi_);
}

void HttpWorker::Run() {
    std::vector<std::shared_ptr<HttpTransfer>> arrived;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            arrived.swap(inbox_);
        }
        for (const auto& transfer : arrived) {
            Begin(transfer);  // a local read is done, and handed back, on return
            if (transfer->source == HttpTransfer::Source::LocalFile) LocalReads().Finish();
        }
        arrived.clear();
        DropCancelled();

        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto found = std::find_if(active_.begin(), active_.end(),
                                      [&](const auto& active) { return active->easy == message->easy_handle; });
            if (found == active_.end()) continue;
            CURLcode result = message->data.result;
            curl_multi_remove_handle(multi_, (*found)->easy);
            FinishRemote(**found, result);
            active_.erase(found);
        }
        curl_multi_poll(multi_, nullptr, 0, kIdleWaitMs, nullptr);
    }
}

void HttpWorker::Begin(const std::shared_ptr<HttpTransfer>& transfer) {
    if (Abandoned(*transfer)) return;
    if (transfer->source == HttpTransfer::Source::LocalFile) {
        transfer->succeeded = LocalLocation::Read(transfer->location, transfer->maxBodyBytes, transfer->body,
                                                  transfer->error, transfer->cancelled);
        if (!Abandoned(*transfer)) Deliver(transfer);
        return;
    }

    auto active = std::make_unique<Active>();
    active->transfer = transfer;
    active->easy = curl_easy_init();
    CURL* easy = active->easy;
    if (!easy) {
        transfer->error = "the transfer could not be set up";
        Deliver(transfer);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, transfer->location.c_str());
    // Only web transfers, also after a redirect: a server cannot send the client to a file.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, transfer->connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, transfer->totalTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "QuorinDance/0.1");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, active->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Active::Receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, active.get());
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        transfer->error = "the transfer could not be started";
        Deliver(transfer);
        return;
    }
    active_.push_back(std::move(active));
}

void HttpWorker::FinishRemote(Active& active, int curlCode) {
    HttpTransfer& transfer = *active.transfer;
    if (Abandoned(transfer)) return;
    long status = 0;
    curl_easy_getinfo(active.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.statusCode = status;
    if (active.tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
        transfer.error = "the response is larger than the limit of " + std::to_string(transfer.maxBodyBytes) + " bytes";
    } else if (curlCode != CURLE_OK) {
        transfer.error = active.errorText[0] ? active.errorText : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    } else if (status < 200 || status >= 300) {
        // A redirect left unfollowed (no Location) or "not modified" carries no body to use.
        transfer.error = "HTTP " + std::to_string(status);
    } else {
        transfer.succeeded = true;
    }
    Deliver(active.transfer);
}

void HttpWorker::DropCancelled() {
    std::erase_if(active_, [this](const std::unique_ptr<Active>& active) {
        if (!Abandoned(*active->transfer)) return false;
        curl_multi_remove_handle(multi_, active->easy);
        return true;
    });
}

void HttpWorker::Deliver(std::shared_ptr<HttpTransfer> transfer) {
    Runtime::Post([transfer = std::move(transfer)] { HttpRequest::Complete(*transfer); });
}

}  // namespace quorin
