#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/HttpTransfer.h"

namespace quorin {

// The background thread that runs every transfer: remote ones through libcurl (http and https
// only, certificates verified, redirects followed up to a limit, connect and total timeouts,
// a cap on the body), local files by reading them. Each finished transfer is handed to the
// frame thread with Runtime::Post; cancelled ones, and those of a world that has been reset,
// are dropped without a word. The thread starts with the first transfer and stops at exit.
class HttpWorker {
public:
    static void Start(std::shared_ptr<HttpTransfer> transfer);
    // Lets the thread drop a cancelled transfer now rather than at its next check.
    static void Wake();

    // The world generation: a reset moves it on, which abandons every transfer sent before.
    static std::uint64_t World();
    static void ForgetWorld();

    HttpWorker();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

private:
    struct Active;

    void Run();
    void Begin(const std::shared_ptr<HttpTransfer>& transfer);
    void FinishRemote(Active& active, int curlCode);
    void DropCancelled();
    static void Deliver(std::shared_ptr<HttpTransfer> transfer);

    void* multi_ = nullptr;  // the curl multi handle
    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpTransfer>> inbox_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Active>> active_;  // worker thread only
    std::thread thread_;
};

}  // namespace quorin
