#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorin::testing {

// A small HTTP/1.1 server on 127.0.0.1, on a free port, for the HTTP client's tests. It
// answers each path with a canned response (unknown paths get 404), one connection per
// request. A "held" response sends nothing until the server goes or the client hangs up, so
// a test can catch a request while it is pending; the server counts those hang-ups. Over TLS
// it shows a self-signed certificate made when it starts, which a verifying client refuses.
class TestHttpServer {
public:
    enum class Transport { Plain, TlsSelfSigned };

    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool held = false;
        // Sends the head and half the body, then closes the connection.
        bool cutShort = false;
    };

    explicit TestHttpServer(Transport transport = Transport::Plain);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void Route(std::string path, Response response);
    // Holds the replies for `path` back this long before sending them (a slow server).
    void DelayReplies(std::string path, int milliseconds);
    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port><path>", or https over TLS.
    std::string Url(std::string_view path) const;

    // Requests received for a path so far.
    int RequestsFor(const std::string& path) const;
    // Clients that hung up while their response was held.
    int HangUps() const;
    // TLS handshakes that the client broke off, and those that it completed.
    int RefusedHandshakes() const;
    int CompletedHandshakes() const;

    // A port on 127.0.0.1 where nothing listens.
    static uint16_t ClosedPort();

private:
    void Accept();
    void Serve(int connection);
    template <class Receive, class SendAllOf>
    void ServeHttp(int connection, Receive receive, SendAllOf sendAll);
    void MakeCertificate();

    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Response> routes_;
    std::map<std::string, int> replyDelays_;
    std::map<std::string, int> requests_;
    int hangUps_ = 0;
    int refusedHandshakes_ = 0;
    int completedHandshakes_ = 0;
    void* tls_ = nullptr;  // the OpenSSL server context, over TLS
    bool stopping_ = false;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace quorin::testing
