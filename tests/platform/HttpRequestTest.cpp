/*
 * Runs HttpRequest against a local test server and files in a folder made for each test. A request
 * is created with Get, given its limits and callback, and then sent; the transfer goes on
 * elsewhere, but its completion is seen only when a frame runs, so tests wait with RunFramesUntil
 * instead of just sleeping. Routes have to be set before the request that needs them arrives.
 * Tests on program exit and SIGPIPE run in child processes, because their failure would end the
 * test program itself.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/net/HttpRequest.h"
#include "platform/net/LocalLocation.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "support/AllocationCounter.h"
#include "support/TestHttpServer.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::TestHttpServer;
using testing::WorldTest;

// Copies by range and not as a C string, so zero bytes in a body survive the comparison.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Fetches one location in a frame task, as the archive manager does, and keeps what it got.
class Fetcher : public NodeBehaviour {
public:
    std::string url;
    bool finished = false;
    bool succeeded = false;
    std::string body;
    std::string error;
    // Recorded after the wait, to show that the task resumes on the thread that runs frames and
    // not on the one that did the transfer.
    std::thread::id resumedOn;

    void Fetch(std::string location) {
        // The url must be stored before the task starts, since Run reads it in its first step,
        // inside StartTask.
        url = std::move(location);
        StartTask(Run());
    }

private:
    FrameTask Run() {
        // The request is owned by the coroutine's frame. When the task ends early, for instance
        // because the node is destroyed, freeing the frame also destroys the request and so stops
        // the transfer.
        auto request = HttpRequest::Get(url);
        request->Send();
        // The condition captures only a reference to the local, which stays valid because the
        // frame outlives the wait. Capturing the owning pointer itself would be refused by
        // WaitUntil.
        co_await WaitUntil{[&] { return request->IsDone(); }};
        finished = true;
        succeeded = request->Succeeded();
        body = Text(request->Body());
        error = request->Error();
        resumedOn = std::this_thread::get_id();
    }
};

class HttpRequestTest : public WorldTest {
protected:
    // GoogleTest builds a new fixture for each test, so the server's request and hang-up counts
    // start from nothing every time.
    TestHttpServer server;
    std::filesystem::path folder;

    void SetUp() override {
        WorldTest::SetUp();
        // The process id and the test name keep test programs that run side by side out of each
        // other's files. The folder is cleared first in case an earlier process with the same id
        // left one behind.
        folder =
            std::filesystem::temp_directory_path() / ("quorin-http-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        server.Route("/hello", {200, "hello, dancer", {}, false});
        server.Route("/held", {200, "", {}, true});
    }
    void TearDown() override {
        WorldTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    std::string WriteFile(const std::string& name, const std::string& contents) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader.
        std::ofstream(folder / name, std::ios::binary) << contents;
        return (folder / name).string();
    }

    // The transfer runs on another thread: frames go on, with a short sleep between them,
    // until `condition` holds or about ten seconds have gone.
    template <class Condition>
    static bool WaitWithoutFrames(Condition condition) {
        // This thread only sleeps and runs no frame, so no completion can be delivered meanwhile.
        // 2000 rounds of 5 ms make the ten seconds, and the condition is asked once more at the
        // end so that a success during the last sleep counts.
        for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    }
};

TEST_F(HttpRequestTest, AFrameTaskWaitsForTheBodyAndResumesOnTheFrameThread) {
    auto* fetcher = SceneNode::Create("Loader")->AddComponent<Fetcher>();
    fetcher->Fetch(server.Url("/hello"));
    ASSERT_TRUE(RunFramesUntil([&] { return fetcher->finished; }));
    EXPECT_TRUE(fetcher->succeeded) << fetcher->error;
    EXPECT_EQ(fetcher->body, "hello, dancer");
    EXPECT_EQ(fetcher->error, "");
    EXPECT_EQ(fetcher->resumedOn, std::this_thread::get_id());
}

TEST_F(HttpRequestTest, CompletesOnceOnTheFrameThreadNeverInsideSend) {
    auto request = HttpRequest::Get(server.Url("/hello"));
    int calls = 0;
    std::thread::id calledOn;
    // The callback is set before Send and only counts and records; the checks on the count come
    // after extra frames, when a second call would have shown itself.
    request->OnComplete([&](HttpRequest& done) {
        ++calls;
        calledOn = std::this_thread::get_id();
        EXPECT_EQ(&done, request.get());
        EXPECT_TRUE(done.IsDone());
    });
    request->Send();
    EXPECT_FALSE(request->IsDone());
    // Gives the short transfer time to finish on its own thread. IsDone must still be false
    // afterwards, since no frame has run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(request->IsDone());  // only a frame observes the completion
    ASSERT_TRUE(RunFramesUntil([&] { return request->IsDone(); }));
    RunFrames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_TRUE(request->Succeeded());
    EXPECT_EQ(request->StatusCode(), 200);
    // Taking the body is left to the very end, after all other checks on the request.
    EXPECT_EQ(Text(request->TakeBody()), "hello, dancer");
}

TEST_F(HttpRequestTest, FollowsRedirectsAndServesManyTransfersAtOnce) {
    server.Route("/moved", {302, "", {{"Location", "/hello"}}, false});
    constexpr int kLevels = 50;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    // One slot per level and one more for the redirected request, 51 in all. Separate counters
    // show which request completed twice or not at all, where a single sum could hide one error
    // behind another.
    std::vector<int> calls(kLevels + 1);
    for (int i = 0; i < kLevels; ++i) {
        std::string path = "/level" + std::to_string(i);
        server.Route(path, {200, "table " + std::to_string(i), {}, false});
        requests.push_back(HttpRequest::Get(server.Url(path)));
    }
    requests.push_back(HttpRequest::Get(server.Url("/moved")));
    // The index is captured by value; by reference, each callback would use the loop's variable
    // after the loop has ended.
    for (size_t i = 0; i < requests.size(); ++i) requests[i]->OnComplete([&calls, i](HttpRequest&) { ++calls[i]; });
    for (auto& request : requests) request->Send();
    ASSERT_TRUE(RunFramesUntil([&] {
        return std::all_of(requests.begin(), requests.end(), [](const auto& request) { return request->IsDone(); });
    }));
    // Two more frames give a repeated callback the chance to appear before the counts are
    // compared.
    RunFrames(2);
    EXPECT_EQ(calls, std::vector<int>(kLevels + 1, 1));
    for (int i = 0; i < kLevels; ++i) {
        EXPECT_TRUE(requests[i]->Succeeded()) << requests[i]->Error();
        EXPECT_EQ(Text(requests[i]->Body()), "table " + std::to_string(i));
    }
    EXPECT_TRUE(requests.back()->Succeeded()) << requests.back()->Error();
    EXPECT_EQ(Text(requests.back()->Body()), "hello, dancer");
    // The redirect is followed inside the one request: the server sees a single call to /moved,
    // and the caller sees only the final body.
    EXPECT_EQ(server.RequestsFor("/moved"), 1);
}

TEST_F(HttpRequestTest, ReadsLocalFilesByPathAndByFileUri) {
    using namespace std::string_literals;
    // The s suffix makes a std::string with the literal's full length. Without it the conversion
    // would stop at the zero byte, and the test would no longer cover bytes after it.
    const std::string archive = "PK\x03\x04 archive\0bytes"s;  // with a zero byte inside
    std::string plain = WriteFile("ui_assets", archive);
    WriteFile("level table.json", "{\"levels\":[]}");
    struct LocalCase {
        std::string location;
        std::string contents;
    };
    const LocalCase cases[] = {
        {plain, archive},
        {"file://" + plain, archive},
        {"FILE://localhost" + plain, archive},
        {"file://" + (folder / "level%20table.json").string(), "{\"levels\":[]}"},
        {WriteFile("empty", ""), ""},
    };
    for (const LocalCase& local : cases) {
        SCOPED_TRACE(local.location);
        auto request = HttpRequest::Get(local.location);
        request->Send();
        ASSERT_TRUE(RunFramesUntil([&] { return request->IsDone(); }));
        EXPECT_TRUE(request->Succeeded()) << request->Error();
        EXPECT_EQ(Text(request->Body()), local.contents);
        // No HTTP exchange took place, so the status stays 0 even though the read succeeded.
        EXPECT_EQ(request->StatusCode(), 0);
    }
}

TEST_F(HttpRequestTest, ALocalFileIsReadIntoOneBufferOfItsSize) {
    // An archive is read straight into its place: no second, doubled buffer to find the end.
    const size_t sizes[] = {0, 1000, (size_t{4} << 20) + 7};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        // The file and its path are made before the counter exists, so only the read itself is
        // counted.
        std::string path = WriteFile("ui_assets", std::string(size, 'q'));
        Bytes contents;
        std::string error;
        std::atomic<bool> cancelled{false};
        testing::AllocationCounter allocations;
        ASSERT_TRUE(LocalLocation::Read(path, size_t{64} << 20, contents, error, cancelled)) << error;
        EXPECT_EQ(allocations.Count(), 1u);
        // Allows one byte beyond the file's size. For the empty file this means a single
        // allocation of at most 1 byte; for the largest, 4194304 + 7 bytes, at most 4194312.
        EXPECT_LE(allocations.LargestBytes(), size + 1);
        EXPECT_EQ(contents.size(), size);
    }
}

struct FailureCase {
    std::string location;
    std::string error;  // a piece of the error text
    // Stays 0 for failures in which no HTTP reply arrived, such as a refused connection or a
    // location that cannot be read.
    long status = 0;
};

TEST_F(HttpRequestTest, AHeadlessRunHasALocalReadDoneOnTheNextFrame) {
    // However fast frames go, a headless run waits for the read, so a replay lands the
    // archive on the same frame every time.
    std::string archive = WriteFile("ui_assets", std::string(4 << 20, 'z'));
    // The file is 4 MiB so that the read takes a noticeable time, and the round is repeated so
    // that one lucky early finish does not pass for the rule.
    for (int round = 0; round < 3; ++round) {
        auto request = HttpRequest::Get(archive);
        request->Send();
        EXPECT_FALSE(request->IsDone());
        // Exactly one frame, not RunFramesUntil: the point is that the completion lands on this
        // frame and not merely soon.
        RunFrames(1);
        ASSERT_TRUE(request->IsDone()) << "round " << round;
        EXPECT_TRUE(request->Succeeded()) << request->Error();
        EXPECT_EQ(request->Body().size(), size_t{4} << 20);
    }
}

TEST_F(HttpRequestTest, EveryFailureEndsTheRequestWithItsReason) {
    server.Route("/broken", {500, "oops", {}, false});
    server.Route("/loop", {302, "", {{"Location", "/loop"}}, false});
    server.Route("/to-file", {302, "", {{"Location", "file:///etc/hostname"}}, false});
    // A redirect that cannot be followed is not the body asked for.
    server.Route("/moved-nowhere", {302, "see elsewhere", {}, false});
    server.Route("/not-modified", {304, "", {}, false});
    std::string missing = (folder / "missing_bundle").string();
    std::string fifo = (folder / "pipe").string();
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // The request has to turn it down as not a regular file instead of hanging.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing listens on this port, so the connection itself is refused and there is no status to
    // report.
    const std::string closed = "http://127.0.0.1:" + std::to_string(TestHttpServer::ClosedPort()) + "/ui_assets";

    // A failed redirect keeps the status of the last reply, 302, while its error tells why it was
    // not followed. The https row talks TLS to a server that speaks plain HTTP, so it fails in the
    // handshake with status 0. Locations that cannot be used at all appear here too: they fail
    // through the same completion as the others.
    const FailureCase cases[] = {
        {server.Url("/AssetBundles/ui_assets"), "HTTP 404", 404},
        {server.Url("/broken"), "HTTP 500", 500},
        {closed, "Failed to connect to 127.0.0.1 port"},
        {server.Url("/loop"), "Maximum (8) redirects followed", 302},
        {server.Url("/to-file"), "Protocol \"file\" not supported", 302},
        {server.Url("/moved-nowhere"), "HTTP 302", 302},
        {server.Url("/not-modified"), "HTTP 304", 304},
        {"https://127.0.0.1:" + std::to_string(server.Port()) + "/hello", "SSL"},
        {missing, "Cannot open " + missing + ": No such file or directory"},
        {"file://" + missing, "Cannot open " + missing + ": No such file or directory"},
        {folder.string(), "Cannot read " + folder.string() + ": not a regular file"},
        {fifo, "Cannot read " + fifo + ": not a regular file"},
        {"file://cdn.example.com/ui_assets", "a file location on another machine (cdn.example.com) is not local"},
        {"file:///a b", "not a valid file URI: character 0x20 is not allowed in the path"},
        {"ftp://127.0.0.1/ui_assets", "neither http, https, file nor an absolute path"},
        {"AssetBundles/ui_assets", "neither http, https, file nor an absolute path"},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.location);
        auto request = HttpRequest::Get(failure.location);
        int calls = 0;
        // Failures must call back exactly once as well, or code that waits for the completion
        // would hang or act twice.
        request->OnComplete([&](HttpRequest&) { ++calls; });
        request->Send();
        ASSERT_TRUE(RunFramesUntil([&] { return request->IsDone(); }));
        RunFrames(2);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(request->Succeeded());
        // Looks for a piece of the text only, since the full message may carry details such as a
        // port number that differ from run to run.
        EXPECT_NE(request->Error().find(failure.error), std::string::npos) << "error: " << request->Error();
        EXPECT_EQ(request->StatusCode(), failure.status);
    }
}

TEST_F(HttpRequestTest, RefusesAServerWhoseCertificateCannotBeVerified) {
    TestHttpServer impostor(TestHttpServer::Transport::TlsSelfSigned);
    impostor.Route("/AssetBundles/ui_assets", {200, "not the real archive", {}, false});
    auto request = HttpRequest::Get(impostor.Url("/AssetBundles/ui_assets"));
    // The route above would answer with 200, so only the certificate check can make this request
    // fail.
    request->Send();
    ASSERT_TRUE(RunFramesUntil([&] { return request->IsDone(); }));
    EXPECT_FALSE(request->Succeeded());
    EXPECT_NE(request->Error().find("SSL certificate problem: self-signed certificate"), std::string::npos)
        << request->Error();
    EXPECT_TRUE(request->Body().empty());
    // The server sees the client break the handshake off.
    if (!request->Succeeded()) {
        // Polled rather than read once, because the server notices the broken handshake in its own
        // time, possibly after the client has reported its error.
        EXPECT_TRUE(RunFramesUntil([&] { return impostor.RefusedHandshakes() == 1; }));
    }
    EXPECT_EQ(impostor.CompletedHandshakes(), 0);
    // With no completed handshake and no request counted, not even the path was sent to the
    // unverified server.
    EXPECT_EQ(impostor.RequestsFor("/AssetBundles/ui_assets"), 0);
}

TEST_F(HttpRequestTest, ADeadServerOrAnOversizedBodyFailsTheRequest) {
    // The server takes this request but does not answer it, so only a time limit can end it.
    auto held = HttpRequest::Get(server.Url("/held"));
    held->SetTimeouts(5, 0.3);
    held->Send();
    server.Route("/big", {200, std::string(10000, 'x'), {}, false});
    auto big = HttpRequest::Get(server.Url("/big"));
    big->SetMaxBodyBytes(1000);
    big->Send();
    // One byte over the limit of 1000 for the first reader and exactly at the limit of 1001 for
    // the second: a body may be as large as the limit, but not larger.
    std::string bigFile = WriteFile("big", std::string(1001, 'y'));
    auto bigLocal = HttpRequest::Get(bigFile);
    bigLocal->SetMaxBodyBytes(1000);
    bigLocal->Send();
    auto fitting = HttpRequest::Get(bigFile);
    fitting->SetMaxBodyBytes(1001);
    fitting->Send();

    // All four are in flight together, so a request that fails or waits must not hold up or spoil
    // the others.
    ASSERT_TRUE(
        RunFramesUntil([&] { return held->IsDone() && big->IsDone() && bigLocal->IsDone() && fitting->IsDone(); }));
    EXPECT_FALSE(held->Succeeded());
    EXPECT_NE(held->Error().find("timed out"), std::string::npos) << held->Error();
    EXPECT_FALSE(big->Succeeded());
    EXPECT_EQ(big->Error(), "the response is larger than the limit of 1000 bytes");
    EXPECT_FALSE(bigLocal->Succeeded());
    EXPECT_EQ(bigLocal->Error(), "Cannot read " + bigFile + ": 1001 bytes, more than the limit of 1000");
    EXPECT_TRUE(fitting->Succeeded()) << fitting->Error();
    EXPECT_EQ(fitting->Body().size(), 1001u);
}

TEST_F(HttpRequestTest, TimeoutsBeyondAnyLimitStillLetTheRequestComplete) {
    // Infinite or huge timeouts are held to a day rather than wrapping into a tiny limit.
    server.Route("/slow", {200, "hello, dancer", {}, false});
    // The late reply gives the test its force: a limit that wrapped to something tiny would run
    // out during the delay, whereas an immediate reply might slip through.
    server.DelayReplies("/slow", 200);
    auto request = HttpRequest::Get(server.Url("/slow"));
    request->SetTimeouts(std::numeric_limits<double>::infinity(), 1e300);
    request->Send();
    ASSERT_TRUE(RunFramesUntil([&] { return request->IsDone(); }));
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(Text(request->Body()), "hello, dancer");
}

TEST_F(HttpRequestTest, AReleasedRequestStopsItsTransferAndNeverCallsBack) {
    auto request = HttpRequest::Get(server.Url("/held"));
    int calls = 0;
    request->OnComplete([&](HttpRequest&) { ++calls; });
    request->Send();
    // Releasing only after the server has the request makes sure there is a running transfer to
    // stop.
    ASSERT_TRUE(RunFramesUntil([&] { return server.RequestsFor("/held") == 1; }));
    request->Release();
    // The client hanging up shows the transfer has stopped.
    ASSERT_TRUE(RunFramesUntil([&] { return server.HangUps() == 1; }));
    RunFrames(10);
    EXPECT_EQ(calls, 0);
    // A release is not a completion: IsDone stays false, so code that waits on it alone would wait
    // forever.
    EXPECT_FALSE(request->IsDone());
    EXPECT_TRUE(request->IsReleased());
    request->Send();  // a released request stays released
    RunFrames(3);
    EXPECT_EQ(calls, 0);
    // Still 1 after the second Send, so nothing new went out.
    EXPECT_EQ(server.RequestsFor("/held"), 1);
}

TEST_F(HttpRequestTest, ATaskStoppedWhileItWaitsReleasesItsRequest) {
    SceneNode* node = SceneNode::Create("Loader");
    auto* fetcher = node->AddComponent<Fetcher>();
    fetcher->Fetch(server.Url("/held"));
    // Waits for the request to reach the server, so that the destroy below hits a task that is
    // really waiting on a transfer.
    ASSERT_TRUE(RunFramesUntil([&] { return server.RequestsFor("/held") == 1; }));
    // Nobody calls Release here. Destroying the node ends the task, its frame goes, and the
    // request owned by that frame goes with it, which the server sees as a hang-up.
    DestroyImmediate(node);
    ASSERT_TRUE(RunFramesUntil([&] { return server.HangUps() == 1; }));
    RunFrames(10);  // in the sanitizer build, a late completion would touch the freed fetcher
}

TEST_F(HttpRequestTest, AWorldResetAbandonsPendingRequests) {
    // One request is still running at the reset and the other has probably finished without being
    // delivered; neither may call back afterwards.
    auto pending = HttpRequest::Get(server.Url("/held"));
    auto finishing = HttpRequest::Get(server.Url("/hello"));
    int calls = 0;
    pending->OnComplete([&](HttpRequest&) { ++calls; });
    finishing->OnComplete([&](HttpRequest&) { ++calls; });
    pending->Send();
    finishing->Send();
    // No frames meanwhile: a frame would deliver the short one's completion before the reset.
    ASSERT_TRUE(
        WaitWithoutFrames([&] { return server.RequestsFor("/held") == 1 && server.RequestsFor("/hello") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the short one may be done by now
    Runtime::Reset();
    ASSERT_TRUE(RunFramesUntil([&] { return server.HangUps() == 1; }));
    RunFrames(10);
    // The frames above belong to the new world, and a completion left over from the old one would
    // have been delivered in them.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(pending->IsDone());
    EXPECT_FALSE(finishing->IsDone());

    // Requests of the new world go through.
    auto fresh = HttpRequest::Get(server.Url("/hello"));
    // The reset drops requests, not the machinery that serves them, so a request sent afterwards
    // works as usual.
    fresh->Send();
    ASSERT_TRUE(RunFramesUntil([&] { return fresh->IsDone(); }));
    EXPECT_TRUE(fresh->Succeeded());
}

TEST_F(HttpRequestTest, ACallbackMayDestroyItsOwnRequest) {
    auto request = HttpRequest::Get(server.Url("/hello"));
    std::string body;
    request->OnComplete([&](HttpRequest& done) {
        // The body is copied before the reset, because `done` refers to the request that the next
        // line destroys.
        body = Text(done.Body());
        // Has to be the callback's last act, as the request may own the very function that is
        // running. In the same way, whoever calls the callback must not touch the request once it
        // returns.
        request.reset();
    });
    request->Send();
    ASSERT_TRUE(RunFramesUntil([&] { return request == nullptr; }));
    EXPECT_EQ(body, "hello, dancer");
}

TEST_F(HttpRequestTest, TheProgramEndsCleanlyWhileATransferIsPending) {
    // In a program of its own: the transfer thread must stop, free its transfer and let the
    // program end (the sanitizer build would fail the exit on a leak). The peer listens and
    // never answers, so the transfer is pending whenever the exit comes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Binding with port 0 lets the system choose a free port, which getsockname then reads back.
    // The kernel accepts the connection into the listen queue although accept is never called, so
    // the client connects and waits. std::exit does not destroy locals, so the request is still
    // pending when the program's static objects are torn down.
    EXPECT_EXIT(
        {
            int silent = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ::listen(silent, 4);
            ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
            auto request =
                HttpRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ui_assets");
            request->Send();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A client that asks for a long reply and hangs up while it arrives (or, over TLS, while the
// handshake is under way), leaving unread bytes behind so that its side resets the connection.
enum class HangUp { MidReply, MidHandshake };

// Returns void because the ASSERT macros leave the function with a plain return. For a plain
// connection `when` is not looked at; it chooses between the two TLS paths only.
void HangUpOn(TestHttpServer& server, bool tls, HangUp when) {
    int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /long HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    char firstBytes[64];
    if (!tls) {
        // MSG_NOSIGNAL keeps this client from raising SIGPIPE itself, so that a signal in the
        // child can only come from the server's side.
        ASSERT_EQ(::send(connection, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        // Up to 64 bytes are enough to know that the reply has begun. The rest stays unread, which
        // is what turns the close into a reset.
        ASSERT_GT(::recv(connection, firstBytes, sizeof firstBytes, 0), 0);
    } else {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        SSL* client = SSL_new(context);
        SSL_set_fd(client, connection);
        if (when == HangUp::MidHandshake) {
            // Sends its hello and goes before the server's answer.
            ::fcntl(connection, F_SETFL, O_NONBLOCK);
            // On a non-blocking socket SSL_connect sends the hello and returns at once, as it
            // would have to wait for the answer. WANT_READ confirms that the handshake stopped at
            // that point.
            EXPECT_EQ(SSL_get_error(client, SSL_connect(client)), SSL_ERROR_WANT_READ);
        } else {
            EXPECT_EQ(SSL_connect(client), 1);  // no verification: this client only wants to hang up
            EXPECT_EQ(SSL_write(client, request.data(), int(request.size())), int(request.size()));
            EXPECT_GT(SSL_read(client, firstBytes, sizeof firstBytes), 0);
        }
        // SSL_set_fd does not hand over the socket, so freeing the client leaves the connection
        // open and it is closed separately below.
        SSL_free(client);
        SSL_CTX_free(context);
    }
    ::close(connection);
}

TEST(TestHttpServerTest, AClientHangingUpNeverEndsTheProgram) {
    // Each in a program of its own that keeps the default SIGPIPE action (which ends it), as
    // a test program has before its first transfer. The server writes on into the reset
    // connection, and must hear an error instead of the signal.
    struct Case {
        const char* name;
        TestHttpServer::Transport transport;
        HangUp when;
    };
    const Case cases[] = {
        {"plain, mid-reply", TestHttpServer::Transport::Plain, HangUp::MidReply},
        {"TLS, mid-handshake", TestHttpServer::Transport::TlsSelfSigned, HangUp::MidHandshake},
        {"TLS, mid-reply", TestHttpServer::Transport::TlsSelfSigned, HangUp::MidReply},
    };
    // Each case starts the program anew, so one case cannot change the signal handling that the
    // next one is meant to test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& hangUp : cases) {
        SCOPED_TRACE(hangUp.name);
        // The 32 MiB reply is far more than the socket buffers usually hold, so the server is
        // still writing when the client goes. The inner block matters: std::exit runs no
        // destructors of locals, so the server has to leave its scope before the exit, and a
        // signal during its last writes would show up as a wrong exit.
        EXPECT_EXIT(
            {
                std::signal(SIGPIPE, SIG_DFL);
                {
                    TestHttpServer server(hangUp.transport);
                    server.Route("/long", {200, std::string(32 << 20, 'k'), {}, false});
                    HangUpOn(server, hangUp.transport == TestHttpServer::Transport::TlsSelfSigned, hangUp.when);
                }  // waits for the server to finish with the connection
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(HttpRequestTest, AServerClosingMidReplyFailsTheRequestAndNeverEndsTheGame) {
    // In a program of its own with the default SIGPIPE action. The transfer fails; and once
    // the HTTP client is up, a write into a closed socket anywhere in the game gives an error
    // instead of ending it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIGPIPE is put back to its default before the first request, so what keeps the later write
    // from ending the program has to come from the HTTP client. Each check leaves with its own
    // code: 2 when the request never completes, 3 for a wrong outcome, 4 when no socket pair can
    // be made, 5 when the write gives anything but EPIPE. Only 0 passes, and the code tells which
    // step failed.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            server.Route("/cut", {200, std::string(1 << 20, 'c'), {}, false, true});
            auto request = HttpRequest::Get(server.Url("/cut"));
            request->Send();
            if (!RunFramesUntil([&] { return request->IsDone(); })) std::exit(2);
            if (request->Succeeded() || request->Error().find("transfer closed") == std::string::npos) std::exit(3);
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::exit(4);
            ::close(ends[1]);
            if (::write(ends[0], "x", 1) != -1 || errno != EPIPE) std::exit(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorin
