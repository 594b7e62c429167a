#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

struct HttpTransfer;

// One GET of a whole body: from an http or https URL, or from this machine (a "file:" URI or
// an absolute path), which is read from the disk the same way. The transfer runs on a
// background thread; its completion is observed on the frame thread, in the input stage of a
// later frame: from then on IsDone() is true and the completion callback has run. A frame
// task waits for it with
//
//   auto request = HttpRequest::Get(url);
//   request->Send();
//   co_await WaitUntil{[&] { return request->IsDone(); }};
//
// A request that is released (Release, or its destruction) or still pending when the world is
// reset never completes and never calls back. Failures end the request with Succeeded() false and
// the reason in Error(): the transport's own text (connection refused, timeout, certificate), "HTTP
// <status>" for a final status outside 200 to 299, or the local file's path and what is wrong with it. Frame
// thread only.
class HttpRequest {
public:
    using Completion = std::function<void(HttpRequest& request)>;

    static constexpr double kDefaultConnectTimeoutSeconds = 15;
    static constexpr double kDefaultTotalTimeoutSeconds = 120;
    static constexpr size_t kDefaultMaxBodyBytes = size_t{256} << 20;

    static std::unique_ptr<HttpRequest> Get(std::string url);

    explicit HttpRequest(std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Settings, before Send. A dead server fails the request after these times, and a body
    // larger than the limit fails it as soon as that is known.
    void SetTimeouts(double connectSeconds, double totalSeconds);
    void SetMaxBodyBytes(size_t bytes);
    void OnComplete(Completion completion) { completion_ = std::move(completion); }

    // Starts the transfer; a request is sent once.
    void Send();
    // Abandons the request: the transfer stops and nothing calls back.
    void Release();

    const std::string& Url() const { return url_; }
    bool IsSent() const { return transfer_ != nullptr; }
    bool IsReleased() const { return released_; }
    bool IsDone() const { return done_; }
    bool Succeeded() const;
    // Empty unless the request failed.
    const std::string& Error() const;
    // The last response's HTTP status; 0 for local reads and when no response came.
    long StatusCode() const;
    // The body received, also of a failed HTTP response.
    const Bytes& Body() const;
    // Moves the body out, as an archive that keeps the bytes does.
    Bytes TakeBody();

private:
    friend class HttpWorker;
    // Runs on the frame thread, posted once the transfer has ended.
    static void Complete(HttpTransfer& transfer);
    void FailAtOnce(std::string error);

    std::string url_;
    long connectTimeoutMs_;
    long totalTimeoutMs_;
    size_t maxBodyBytes_ = kDefaultMaxBodyBytes;
    Completion completion_;
    std::shared_ptr<HttpTransfer> transfer_;
    bool done_ = false;
    bool released_ = false;
};

}  // namespace quorin
