/*
 * Exercises the libcurl wrappers CCurlHttpQuery and CCurlHttpPost. Most tests run against a local
 * HTTP server that records each request; the last uses a TLS server started as an openssl child
 * process. Covered are URL escaping, time-out defaults, the write callback, default and added
 * headers, POST bodies, and how status codes and libcurl errors become results. Also covered are
 * reuse of one object over one connection, refusal of a nested request, routing of debug output
 * and certificate checks.
 */
#include "services/http.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/services/local_http_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using pressa::test::HttpReply;
using pressa::test::HttpRequest;
using pressa::test::LocalHttpServer;

// Replaces every non-ASCII character with '?', so wide error texts can be printed by gtest and
// searched for libcurl's ASCII messages.
std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(PrepareUrl, EscapesWhatAUrlMustNotCarryAndKeepsTheRest) {
    // Spaces, quotes, angle brackets and every byte at or above 0x80 become %XX with capital hex
    // digits. Existing escapes, '+', '?', '&' and '=' pass through, and %25 is not escaped again,
    // so 100%25AB keeps its meaning.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h/a b.png", "http://h/a%20b.png"},
        {"http://h/a%20b.png", "http://h/a%20b.png"},
        {"http://h/\xE4\xB8\xAD\xE6\x96\x87.png", "http://h/%E4%B8%AD%E6%96%87.png"},
        {"http://h/p?q=%E4%B8%AD&x=1", "http://h/p?q=%E4%B8%AD&x=1"},
        {"http://h/say \"hi\" <b>", "http://h/say%20%22hi%22%20%3Cb%3E"},
        // Plus signs and escaped percent signs keep their meaning.
        {"http://h/c++.png?sig=a%2Bb+c", "http://h/c++.png?sig=a%2Bb+c"},
        {"http://h/100%25AB", "http://h/100%25AB"},
        // Bytes that are not UTF-8 are escaped as they stand.
        {"http://h/\xD6\xD0.png", "http://h/%D6%D0.png"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CCurlHttpBase::PrepareUrl(c.in), c.out) << c.in;
}

TEST(CurlHttp, ZeroTimeOutsGetABound) {
    // Zero for either time-out means the class default. Non-zero values are kept as given, even a
    // total time-out of 500 that is shorter than the connect time-out of 3000.
    CCurlHttpQuery unbounded("http://127.0.0.1/", 0, 0);
    EXPECT_EQ(unbounded.GetConnectTimeout(), CCurlHttpBase::kDefaultConnectTimeoutMs);
    EXPECT_EQ(unbounded.GetTotalTimeout(), CCurlHttpBase::kDefaultTotalTimeoutMs);
    CCurlHttpQuery bounded("http://127.0.0.1/", 3000, 500);
    EXPECT_EQ(bounded.GetConnectTimeout(), 3000u);
    EXPECT_EQ(bounded.GetTotalTimeout(), 500u);
}

TEST(CurlHttp, WriteCallbackTakesEmptyPiecesAndRefusesMissingData) {
    CCurlHttpQuery q("http://127.0.0.1/", 0, 0);
    char data[] = "abc";
    EXPECT_EQ(q.OnWrite(data, 1, 0), 0u);  // nothing to take: libcurl sees the length it gave
    EXPECT_EQ(q.OnWrite(data, 0, 3), 0u);
    // A null pointer offered with 3 bytes must not be taken: any count other than size times count
    // makes libcurl abort the transfer with a write error.
    EXPECT_NE(q.OnWrite(nullptr, 1, 3), 3u);
    // Only this accepted call adds to the response, which ends as abc.
    EXPECT_EQ(q.OnWrite(data, 1, 3), 3u);
    EXPECT_EQ(q.GetResponse(), "abc");
}

TEST(CurlHttp, GetSendsAnEncodedUrlWithTheDefaultHeadersAndKeepsTheBody) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, "hello body"}; });
    // The URL holds a space and raw UTF-8 bytes, and the server must receive them percent-escaped,
    // so escaping is applied on the way out.
    CCurlHttpQuery q(server.url("/dir x/\xE4\xB8\xAD.png").c_str(), 2000, 5000);
    ASSERT_TRUE(q.Request()) << Narrow(q.GetErrorText());
    EXPECT_EQ(q.GetResponse(), "hello body");
    EXPECT_TRUE(q.IsCompleted());
    EXPECT_EQ(q.GetLastCode(), 0);
    EXPECT_FALSE(q.InRequest());

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/dir%20x/%E4%B8%AD.png");
    // The recorded headers are looked up here by lower-case names.
    EXPECT_EQ(reqs[0].headers["connection"], "keep-alive");
    EXPECT_EQ(reqs[0].headers["cache-control"], "no-cache");
}

TEST(CurlHttp, HeadersAddedBeforeTheFirstRequestReplaceTheDefaults) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, "ok"}; });
    CCurlHttpQuery q(server.url("/").c_str(), 2000, 5000);
    // Once a header is added before the first request, the defaults are not sent; cache-control is
    // absent below.
    ASSERT_TRUE(q.AddHeader("X-Probe: 7"));
    ASSERT_TRUE(q.Request());
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers["x-probe"], "7");
    EXPECT_EQ(reqs[0].headers.count("cache-control"), 0u);
}

TEST(CurlHttp, PostSendsTheBodyAsGiven) {
    LocalHttpServer server([](const HttpRequest& r) { return HttpReply{200, "got " + std::to_string(r.body.size())}; });
    CCurlHttpPost p(server.url("/DoLoadLog.php").c_str(), 2000, 5000);
    // The body holds a space, raw UTF-8 and an escaped plus, and the server must receive it byte
    // for byte, so the post does not escape it again.
    const std::string body = "exception=a b&mcode=\xE4\xB8\xAD&uid=1%2B2";
    p.SetBody(body);
    ASSERT_TRUE(p.Perform()) << Narrow(p.GetErrorText());
    // The handler answers with the body's length, a second check that nothing was added or
    // dropped.
    EXPECT_EQ(p.GetResponse(), "got " + std::to_string(body.size()));

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/DoLoadLog.php");
    EXPECT_EQ(reqs[0].body, body);
    EXPECT_EQ(reqs[0].headers["content-type"], "application/x-www-form-urlencoded");
}

TEST(CurlHttp, StatusFromFourHundredOnIsAFailureThatNamesTheStatus) {
    struct Case {
        int status;
        bool ok;
    } cases[] = {{200, true}, {204, true}, {302, true}, {399, true}, {400, false}, {404, false}, {500, false}};
    for (const auto& c : cases) {
        // A new server for each row, since its handler captures that row.
        LocalHttpServer server([&](const HttpRequest&) {
            // 204 carries no body, so its handler sends an empty one.
            return HttpReply{c.status, c.status == 204 ? "" : "page " + std::to_string(c.status)};
        });
        CCurlHttpQuery q(server.url("/x").c_str(), 2000, 5000);
        EXPECT_EQ(q.Request(), c.ok) << c.status;
        EXPECT_EQ(q.GetHttpStatus(), c.status);
        EXPECT_EQ(q.IsCompleted(), c.ok) << c.status;
        if (c.ok) {
            EXPECT_TRUE(q.GetErrorText().empty()) << c.status;
            EXPECT_EQ(q.GetLastCode(), 0) << c.status;
        } else {
            EXPECT_NE(q.GetErrorText().find(std::to_wstring(c.status)), std::wstring::npos) << c.status;
            EXPECT_EQ(q.GetLastCode(), CURLE_HTTP_RETURNED_ERROR) << c.status;
            EXPECT_EQ(q.GetResponse(), "page " + std::to_string(c.status));  // the server's page is kept
        }
    }
}

TEST(CurlHttp, TotalTimeOutEndsAWaitForASilentServer) {
    // A null handler leaves the request unanswered, so only the 300 ms total time-out ends the
    // wait.
    LocalHttpServer server(nullptr);
    CCurlHttpQuery q(server.url("/slow").c_str(), 2000, 300);
    EXPECT_FALSE(q.Request());
    EXPECT_EQ(q.GetLastCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_NE(Narrow(q.GetErrorText()).find(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)), std::string::npos);
    EXPECT_FALSE(q.IsCompleted());
    // After the time-out the object is neither completed nor busy.
    EXPECT_FALSE(q.IsBusy());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(CurlHttp, RefusedConnectionReportsLibcurlsCodeAndText) {
    // Proxy variables are cleared so the connection goes straight to the closed loopback port and
    // fails with CURLE_COULDNT_CONNECT rather than through a proxy.
    pressa::test::ClearProxyEnvironment();
    std::string url = "http://127.0.0.1:" + std::to_string(pressa::test::ClosedLoopbackPort()) + "/";
    CCurlHttpQuery q(url.c_str(), 2000, 5000);
    // Perform is called directly here, and its error text must be exactly libcurl's text for the
    // code, with nothing added.
    EXPECT_FALSE(q.Perform());
    EXPECT_EQ(q.GetLastCode(), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(Narrow(q.GetErrorText()), curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST(CurlHttp, OneObjectRunsRequestsOneAfterAnotherOnOneConnection) {
    LocalHttpServer server([](const HttpRequest& r) {
        if (r.target == "/missing") return HttpReply{404, "not here"};
        return HttpReply{200, "body of " + r.target};
    });
    CCurlHttpQuery q(server.url("/first").c_str(), 2000, 5000);
    ASSERT_TRUE(q.Request());
    EXPECT_EQ(q.GetResponse(), "body of /first");

    // A failing request in between must not leave its error text or its body for the next one.
    q.SetRequestUrl(server.url("/missing"));
    EXPECT_FALSE(q.Request());
    EXPECT_FALSE(q.GetErrorText().empty());

    q.SetRequestUrl(server.url("/second"));
    ASSERT_TRUE(q.Request());
    EXPECT_EQ(q.GetResponse(), "body of /second");  // starts empty: nothing of earlier answers
    EXPECT_TRUE(q.GetErrorText().empty());
    EXPECT_EQ(q.GetLastCode(), 0);
    EXPECT_TRUE(q.IsCompleted());

    EXPECT_EQ(server.requests().size(), 3u);
    // One connection served all three requests, so the 404 did not drop it.
    EXPECT_EQ(server.connectionCount(), 1);
}

// Starts a request of its own from inside its transfer.
class ReentrantQuery : public CCurlHttpQuery {
public:
    using CCurlHttpQuery::CCurlHttpQuery;
    // libcurl calls this with the first part of the body while Perform is still running, so the
    // nested Perform meets a busy object; tried limits this to one attempt.
    size_t OnWrite(char* data, size_t size, size_t count) override {
        if (!tried) {
            tried = true;
            nestedAnswer = Perform();
            nestedError = GetErrorText();
        }
        // The data is still passed on, so the outer body arrives whole.
        return CCurlHttpQuery::OnWrite(data, size, count);
    }
    bool tried = false;
    // It starts as true, so the test sees that the nested call really returned false.
    bool nestedAnswer = true;
    std::wstring nestedError;
};

TEST(CurlHttp, PerformOnABusyObjectIsRefusedAndLeavesTheTransferAlone) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, "whole body"}; });
    ReentrantQuery q(server.url("/").c_str(), 2000, 5000);
    // The outer request succeeds although a nested Perform was tried during it, and the server saw
    // only the outer request.
    ASSERT_TRUE(q.Perform());
    ASSERT_TRUE(q.tried);
    EXPECT_FALSE(q.nestedAnswer);
    EXPECT_NE(Narrow(q.nestedError).find("busy"), std::string::npos);
    EXPECT_EQ(q.GetResponse(), "whole body");
    EXPECT_EQ(server.requests().size(), 1u);
}

class CountingQuery : public CCurlHttpQuery {
public:
    using CCurlHttpQuery::CCurlHttpQuery;
    // Counts each call libcurl makes to the debug callback before passing it on.
    int OnDebug(CURL* h, curl_infotype t, char* d, size_t s) override {
        ++calls;
        return CCurlHttpQuery::OnDebug(h, t, d, s);
    }
    int calls = 0;
};

TEST(CurlHttp, DebugSwitchRoutesLibcurlsVerboseOutput) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{200, "x"}; });
    for (bool on : {false, true}) {
        CountingQuery q(server.url("/").c_str(), 2000, 5000);
        q.SetDebug(on);
        ASSERT_TRUE(q.Request());
        // With the switch off, libcurl must not call the callback at all; with it on, at least
        // once.
        EXPECT_EQ(q.calls > 0, on);
    }
}

// `openssl s_server` on a loopback port with a self-signed certificate made for 127.0.0.1.
class TlsServer {
public:
    TlsServer() {
        cert_ = (dir_ / "cert.pem").string();
        key_ = (dir_ / "key.pem").string();
        using pressa::test::Output;
        if (!pressa::test::RunProgram(
                 {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key_, "-out", cert_, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1"},
                 {.out = Output::Null, .err = Output::Null})
                 .Ok()) {
            throw std::runtime_error("openssl req failed");
        }
        int out[2];
        // O_CLOEXEC keeps the pipe ends from passing into other programs this process starts.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // Port 0 lets the system choose a free port, which the server then prints; -www makes it
        // answer each GET with a status page.
        pressa::os::ChildSpec spec(
            {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert_, "-key", key_, "-www"});
        spec.fds = {{1, out[1]}, {2, -1, true}};
        // After the start the parent closes its copy of the write end, so reading sees end of file
        // once the child exits.
        const int started = server_.Start(spec);
        ::close(out[1]);
        if (started != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start openssl");
        }
        // The server names its port once it listens.
        FILE* f = ::fdopen(out[0], "r");
        char line[512];
        while (port_.empty() && std::fgets(line, sizeof line, f)) {
            std::string s(line);
            // The port follows the last colon of the ACCEPT line; stoi stops at the newline, and
            // to_string gives back just the digits.
            if (s.rfind("ACCEPT ", 0) == 0) port_ = std::to_string(std::stoi(s.substr(s.rfind(':') + 1)));
        }
        if (port_.empty()) throw std::runtime_error("s_server did not start");
        // The rest of the output is read away on a thread until end of file, so the server never
        // blocks on a full pipe; the thread also closes the stream.
        drain_ = std::thread([f] {
            char rest[512];
            while (std::fgets(rest, sizeof rest, f)) {}
            std::fclose(f);
        });
    }
    ~TlsServer() {
        // The child is stopped and reaped first. Its exit closes the pipe, which ends the drain
        // thread, so the join returns.
        server_.Signal(SIGTERM);
        server_.Wait();
        drain_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + port_ + "/"; }
    const std::string& cert() const { return cert_; }

private:
    pressa::test::TempDir dir_{"pressa-tls"};
    std::string cert_, key_, port_;
    pressa::os::ChildProcess server_;
    std::thread drain_;
};

TEST(CurlHttp, TlsPeersAreVerifiedAgainstTheSystemStoreUnlessACaFileIsGiven) {
    pressa::test::ClearProxyEnvironment();
    TlsServer server;
    CCurlHttpQuery q(server.url().c_str(), 5000, 10000);

    // Verification against the system store fails for the self-signed certificate.
    EXPECT_FALSE(q.Request());  // self-signed: not in the system store
    EXPECT_EQ(q.GetLastCode(), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_FALSE(q.GetErrorText().empty());

    // Trusting the certificate itself as CA makes the same object succeed, and the -www page names
    // s_server.
    q.SetCaFile(server.cert());
    ASSERT_TRUE(q.Request()) << Narrow(q.GetErrorText());
    EXPECT_NE(q.GetResponse().find("s_server"), std::string::npos);

    // An empty CA file brings back the system store, so the verification failure returns.
    q.SetCaFile("");  // the CA file of the earlier request does not linger
    EXPECT_FALSE(q.Request());
    EXPECT_EQ(q.GetLastCode(), CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
