/*
 * Takes a request from the frame thread to the worker and back. Send copies the settings into a
 * shared HttpTransfer and starts it; a posted call later runs Complete, which marks the request
 * done and calls back. The transfer can outlive its request, so Complete goes by the owner
 * pointer, which Release clears. Until done_ is set the accessors return empty values, because the
 * worker may still be writing the result.
 */
#include "platform/net/HttpRequest.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/net/HttpTransfer.h"
#include "platform/net/HttpWorker.h"
#include "platform/net/LocalLocation.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/World.h"

namespace quorin {
namespace {

long Milliseconds(double seconds) {
    // curl reads 0 as "no limit"; a limit is always kept, at most a day (NaN counts as the
    // shortest), so no value can overflow the conversion.
    constexpr double kDay = 24 * 3600;
    // 15 seconds give 15000; 0, negative values and NaN fail the comparison and give 1; 200000
    // seconds are cut to a day, 86400000.
    double bounded = seconds >= 0.001 ? std::min(seconds, kDay) : 0.001;
    return std::lround(bounded * 1000);
}

// Static because Error() returns a reference, which must stay valid after the call.
const std::string& NoText() {
    static const std::string empty;
    return empty;
}

const Bytes& NoBytes() {
    static const Bytes empty;
    return empty;
}

// A world reset abandons every request sent before it.
[[maybe_unused]] const bool forgetsRequestsOnReset =
    (World::Attach(WorldPart::HttpRequests, [] { HttpWorker::ForgetWorld(); }), true);

}  // namespace

std::unique_ptr<HttpRequest> HttpRequest::Get(std::string url) { return std::make_unique<HttpRequest>(std::move(url)); }

HttpRequest::HttpRequest(std::string url)
    : url_(std::move(url)),
      connectTimeoutMs_(Milliseconds(kDefaultConnectTimeoutSeconds)),
      totalTimeoutMs_(Milliseconds(kDefaultTotalTimeoutSeconds)) {}

HttpRequest::~HttpRequest() { Release(); }

void HttpRequest::SetTimeouts(double connectSeconds, double totalSeconds) {
    connectTimeoutMs_ = Milliseconds(connectSeconds);
    totalTimeoutMs_ = Milliseconds(totalSeconds);
}

void HttpRequest::SetMaxBodyBytes(size_t bytes) { maxBodyBytes_ = bytes; }

void HttpRequest::Send() {
    if (released_) return;
    // transfer_ marks the request as sent, even if its path is then refused, so a failed request
    // cannot be sent again.
    if (transfer_) {
        Log::Warning("An HTTP request was sent twice: " + url_);
        return;
    }
    transfer_ = std::make_shared<HttpTransfer>();
    transfer_->owner = this;
    // Complete compares this with the current generation: a request sent in world 1 is dropped
    // once a reset has made it 2.
    transfer_->world = HttpWorker::World();
    transfer_->connectTimeoutMs = connectTimeoutMs_;
    transfer_->totalTimeoutMs = totalTimeoutMs_;
    transfer_->maxBodyBytes = maxBodyBytes_;
    if (LocalLocation::IsRemote(url_)) {
        transfer_->location = url_;
    } else {
        std::string error;
        std::optional<std::string> path = LocalLocation::PathOf(url_, error);
        if (!path) {
            FailAtOnce(std::move(error));
            return;
        }
        transfer_->source = HttpTransfer::Source::LocalFile;
        transfer_->location = std::move(*path);
    }
    HttpWorker::Start(transfer_);
}

void HttpRequest::FailAtOnce(std::string error) {
    // Completes the same way as a transfer would, on a later frame, so a caller never hears
    // from inside Send.
    transfer_->error = std::move(error);
    // The lambda shares ownership, so the transfer is still there if the request is destroyed
    // before the call runs.
    Runtime::Post([transfer = transfer_] { Complete(*transfer); });
}

void HttpRequest::Release() {
    if (released_) return;
    released_ = true;
    // Also frees whatever the callback captured.
    completion_ = nullptr;
    if (!transfer_) return;
    transfer_->owner = nullptr;
    // A finished request has nothing to stop, and its results stay readable after release.
    // Otherwise the wake lets the worker drop the transfer without sitting out its poll.
    if (!done_) {
        transfer_->cancelled = true;
        HttpWorker::Wake();
    }
}

void HttpRequest::Complete(HttpTransfer& transfer) {
    HttpRequest* request = transfer.owner;
    if (!request || transfer.cancelled || transfer.world != HttpWorker::World()) return;
    // Set before the callback runs, so that the accessors already show the result inside it.
    request->done_ = true;
    // Taken out first: the callback may release or destroy the request.
    Completion completion = std::move(request->completion_);
    request->completion_ = nullptr;
    // The request may be gone when this returns, so nothing may touch it afterwards.
    if (completion) completion(*request);
}

// Only Complete sets done_, and it reaches the request through its transfer, so transfer_ is never
// null here.
bool HttpRequest::Succeeded() const { return done_ && transfer_->succeeded; }

const std::string& HttpRequest::Error() const { return done_ ? transfer_->error : NoText(); }

long HttpRequest::StatusCode() const { return done_ ? transfer_->statusCode : 0; }

const Bytes& HttpRequest::Body() const { return done_ ? transfer_->body : NoBytes(); }

// Before completion this returns an empty buffer and leaves the transfer alone. Afterwards the
// bytes belong to the caller, so Body() should no longer be relied on.
Bytes HttpRequest::TakeBody() { return done_ ? std::move(transfer_->body) : Bytes{}; }

}  // namespace quorin
