// The browser's side of HttpWorker: the page has no threads, so remote transfers go through the
// browser's own fetch (emscripten's fetch API, which runs them alongside the page's frames), and
// local locations read the preloaded data folder at once. Each finished transfer is handed to
// the frame loop with Runtime::Post, as the native worker does, so a local read sent in one frame
// completes in the next, as headless. The browser follows redirects itself and only between web
// addresses; the body limit is checked when the body has arrived.
#include <emscripten/fetch.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpWorker.h"
#include "platform/net/LocalLocation.h"
#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

std::atomic<std::uint64_t> world{1};

bool Abandoned(const HttpTransfer& transfer) {
    return transfer.cancelled.load() || transfer.world != HttpWorker::World();
}

}  // namespace

// A fetch in flight: its user data is the transfer it serves, owned until the fetch reports back.
struct HttpWorker::Active {
    std::shared_ptr<HttpTransfer> transfer;

    static void Finished(emscripten_fetch_t* fetch, bool loaded);
    static void StartRemote(std::shared_ptr<HttpTransfer> transfer);
};

void HttpWorker::Deliver(std::shared_ptr<HttpTransfer> transfer) {
    Runtime::Post([transfer = std::move(transfer)] { HttpRequest::Complete(*transfer); });
}

void HttpWorker::Active::Finished(emscripten_fetch_t* fetch, bool loaded) {
    std::unique_ptr<Active> inFlight(static_cast<Active*>(fetch->userData));
    HttpTransfer& transfer = *inFlight->transfer;
    if (!Abandoned(transfer)) {
        transfer.statusCode = fetch->status;
        const auto bytes = static_cast<size_t>(fetch->numBytes);
        if (!loaded) {
            // The browser says little of a failed fetch: no answer at all (status 0) is a
            // network failure or a refused cross-origin read.
            transfer.error = fetch->status == 0 ? std::string("the server could not be reached")
                                                : "HTTP " + std::to_string(fetch->status);
        } else if (bytes > transfer.maxBodyBytes) {
            transfer.error =
                "the response is larger than the limit of " + std::to_string(transfer.maxBodyBytes) + " bytes";
        } else if (fetch->status < 200 || fetch->status >= 300) {
            transfer.error = "HTTP " + std::to_string(fetch->status);
        } else {
            transfer.succeeded = true;
            transfer.body.assign(reinterpret_cast<const uint8_t*>(fetch->data),
                                 reinterpret_cast<const uint8_t*>(fetch->data) + bytes);
        }
        Deliver(inFlight->transfer);
    }
    emscripten_fetch_close(fetch);
}

void HttpWorker::Active::StartRemote(std::shared_ptr<HttpTransfer> transfer) {
    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    std::strcpy(attributes.requestMethod, "GET");
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.timeoutMSecs = static_cast<unsigned long>(transfer->totalTimeoutMs);
    attributes.onsuccess = [](emscripten_fetch_t* fetch) { Finished(fetch, true); };
    attributes.onerror = [](emscripten_fetch_t* fetch) { Finished(fetch, false); };
    auto inFlight = std::make_unique<Active>();
    inFlight->transfer = transfer;
    attributes.userData = inFlight.get();
    if (!emscripten_fetch(&attributes, transfer->location.c_str())) {
        transfer->error = "the transfer could not be started";
        Deliver(std::move(transfer));
        return;
    }
    inFlight.release();  // Finished takes it back
}

void HttpWorker::Start(std::shared_ptr<HttpTransfer> transfer) {
    if (Abandoned(*transfer)) return;
    if (transfer->source == HttpTransfer::Source::Remote) {
        Active::StartRemote(std::move(transfer));
        return;
    }
    transfer->succeeded = LocalLocation::Read(transfer->location, transfer->maxBodyBytes, transfer->body,
                                              transfer->error, transfer->cancelled);
    Deliver(std::move(transfer));
}

// A cancelled fetch runs to its end and is dropped there; nothing waits on it meanwhile.
void HttpWorker::Wake() {}

std::uint64_t HttpWorker::World() { return world.load(); }

void HttpWorker::ForgetWorld() { ++world; }

}  // namespace quorin
