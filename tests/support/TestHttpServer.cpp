#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace quorin::testing {
namespace {

// Port 0 asks the system to choose a free port, which BoundPort then reads back.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

uint16_t BoundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE once the client has
// hung up (a refused certificate, a client gone mid-reply) and so ends the whole test
// program. This one sends with MSG_NOSIGNAL, so a hang-up is an error like any other.
int BioSocket(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

// Only an interrupted call is marked for retry; for any other failure OpenSSL sees a plain error
// and gives up on the connection.
int BioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = send(BioSocket(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int BioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(BioSocket(bio), data, static_cast<size_t>(size), 0);
    if (n < 0 && errno == EINTR) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// OpenSSL flushes the BIO during the handshake and takes a 0 as failure, so the flush must report
// success although nothing is buffered here.
long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO* NoSignalSocketBio(int connection) {
    // Made once and shared by all connections; the initialisation of a local static is
    // thread-safe.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "test server socket");
        BIO_meth_set_write(made, BioWrite);
        BIO_meth_set_read(made, BioRead);
        BIO_meth_set_ctrl(made, BioControl);
        return made;
    }();
    BIO* bio = BIO_new(method);
    // The descriptor itself is stored in the data pointer. Freeing the BIO does not close it; the
    // connection's thread in Accept does.
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(connection)));
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return bio;
}

// send may take only part of the data, so it goes on from where the last call stopped. If the
// client is gone, the rest is dropped without a report.
void SendAll(int connection, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

TestHttpServer::TestHttpServer(Transport transport) {
    if (transport == Transport::TlsSelfSigned) MakeCertificate();
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    // A long queue: tests send dozens of requests at once, and a dropped connect is retried a second later.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0 || pipe(wakePipe_) != 0) {
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    port_ = BoundPort(listener_);
    // Started last, because the thread uses the listener, the pipe and tls_ without a lock.
    acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first, since it alone adds to connections_; after that the list can be
// walked. The descriptors and the TLS context are released only when no thread can still use them.
TestHttpServer::~TestHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    char wake = 1;
    (void)!write(wakePipe_[1], &wake, 1);
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    close(listener_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

void TestHttpServer::MakeCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 v3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    // Valid from now for 3600 seconds, one hour.
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name and the key signs its own certificate, so a client that
    // checks it against its known authorities refuses it.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    bool ready = key && certificate && context && SSL_CTX_use_certificate(context, certificate) == 1 &&
                 SSL_CTX_use_PrivateKey(context, key) == 1;
    // The context holds its own references to the certificate and key, so these can go.
    X509_free(certificate);
    EVP_PKEY_free(key);
    tls_ = context;
    if (!ready) throw std::runtime_error("the test server cannot make its certificate");
}

int TestHttpServer::RefusedHandshakes() const {
    std::lock_guard lock(mutex_);
    return refusedHandshakes_;
}

int TestHttpServer::CompletedHandshakes() const {
    std::lock_guard lock(mutex_);
    return completedHandshakes_;
}

void TestHttpServer::DelayReplies(std::string path, int milliseconds) {
    std::lock_guard lock(mutex_);
    replyDelays_[std::move(path)] = milliseconds;
}

// Replaces an earlier response for the same path. It may be called while the server runs; a
// request already past its lookup keeps the copy it took.
void TestHttpServer::Route(std::string path, Response response) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(response);
}

std::string TestHttpServer::Url(std::string_view path) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + std::string(path);
}

// Counts requests as they arrive, also for paths without a route. The path must match the
// request's exactly, including any query.
int TestHttpServer::RequestsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

int TestHttpServer::HangUps() const {
    std::lock_guard lock(mutex_);
    return hangUps_;
}

uint16_t TestHttpServer::ClosedPort() {
    // Bound but never listening: connections to it are refused.
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The port has to be read before the socket is closed.
    uint16_t port = BoundPort(probe);
    close(probe);
    return port;
}

void TestHttpServer::Accept() {
    while (true) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        // Checked before the listener, so shutdown wins over a connection that is still waiting.
        if (waits[1].revents) return;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Finished threads stay in the list until the destructor joins them.
        connections_.emplace_back([this, connection] {
            Serve(connection);
            close(connection);
        });
    }
}

void TestHttpServer::Serve(int connection) {
    SSL* tls = nullptr;
    if (tls_) {
        tls = SSL_new(static_cast<SSL_CTX*>(tls_));
        BIO* socket = NoSignalSocketBio(connection);
        SSL_set_bio(tls, socket, socket);  // one reference, for reading and writing
        bool completed = SSL_accept(tls) == 1;
        {
            std::lock_guard lock(mutex_);
            // Counted as soon as the handshake ends, before any request is read, so a client that
            // rejects the certificate shows up here and not in RequestsFor.
            ++(completed ? completedHandshakes_ : refusedHandshakes_);
        }
        if (!completed) {
            SSL_free(tls);
            return;
        }
    }
    auto receive = [&](char* buffer, size_t size) -> ssize_t {
        return tls ? SSL_read(tls, buffer, static_cast<int>(size)) : recv(connection, buffer, size, 0);
    };
    auto sendAll = [&](const std::string& data) {
        if (tls) {
            SSL_write(tls, data.data(), static_cast<int>(data.size()));
        } else {
            SendAll(connection, data);
        }
    };
    // The two lambdas hide whether the bytes are encrypted, so the HTTP part is the same for both
    // transports.
    ServeHttp(connection, receive, sendAll);
    if (tls) {
        // Sends the TLS closing message, by which the client can tell a proper end from a broken
        // connection.
        SSL_shutdown(tls);
        SSL_free(tls);
    }
}

template <class Receive, class SendAllOf>
void TestHttpServer::ServeHttp(int connection, Receive receive, SendAllOf sendAll) {
    // Reads the request head; a test request has no body.
    std::string head;
    char buffer[4096];
    // The head may arrive in several pieces, so reading goes on until the blank line that ends it.
    // Shutdown or a client that leaves ends the wait without a reply.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd waits[2] = {{connection, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        poll(waits, 2, -1);
        if (waits[1].revents) return;
        ssize_t n = receive(buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(buffer, static_cast<size_t>(n));
        // Not HTTP (a TLS handshake, say): answer in plain text, as a real server would.
        if (head[0] < 'A' || head[0] > 'Z') {
            sendAll("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
            return;
        }
    }
    // In "GET /a HTTP/1.1" the first space is at 3, so the path starts at 4 and runs to the space
    // at 6, giving "/a".
    size_t pathStart = head.find(' ') + 1;
    std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);

    Response response{404, "no such path", {}, false};
    int delay = 0;
    {
        // The response is copied under the lock, so neither the delay nor the sending holds up
        // other threads. The request is counted before the delay, so a test can see it while the
        // reply is pending.
        std::lock_guard lock(mutex_);
        ++requests_[path];
        if (auto found = routes_.find(path); found != routes_.end()) response = found->second;
        if (auto found = replyDelays_.find(path); found != replyDelays_.end()) delay = found->second;
    }
    // The sleep does not watch the pipe, so the destructor waits until it is over.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (response.held) {
        // Waits for the server to go or the client to hang up (the socket reads as ended).
        pollfd waits[2] = {{connection, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        poll(waits, 2, -1);
        // A readable socket that yields no bytes means that the client closed or reset the
        // connection. Held requests end without any reply.
        if (waits[0].revents && recv(connection, buffer, sizeof buffer, 0) <= 0) {
            std::lock_guard lock(mutex_);
            ++hangUps_;
        }
        return;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) reply += name + ": " + value + "\r\n";
    reply += "\r\n";
    // Content-Length states the full size even when the body is cut short: of 10 bytes only 5 are
    // sent before the connection closes, so the client can notice the loss.
    reply.append(response.body, 0, response.cutShort ? response.body.size() / 2 : response.body.size());
    sendAll(reply);
}

}  // namespace quorin::testing
