// The wire trace of HTTP requests (ORVEX_TRACE): what it shows of each
// exchange, what it never shows, and that it never gets in a call's way.
#include "http/http_test_server.h"
#include "http/http_test_util.h"
#include "http/trace_test_util.h"

#include "net/http_transport.h"

#include <orvex.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::HttpHandle;
using testing_support::HttpTestServer;
using testing_support::Response;
using testing_support::ScopedEnv;
using testing_support::ScopedTrace;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "<pid>-<n>", the id that starts each line of an exchange.
std::string IdOf(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(HttpTrace, ShowsMethodUrlStatusHeadersAndBodies) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    const std::string url = server.Http("/status/200?ct=text/plain&body=pong%0Aback");
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_POST);
    HTTP_SetContentType(h, "text/plain");
    HTTP_SetContent(h, "ping\nbody");
    ASSERT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);

    const std::vector<std::string> lines = Lines(trace.Text());
    ASSERT_FALSE(lines.empty());
    const std::string id = IdOf(lines[0]);
    EXPECT_EQ(id, std::to_string(getpid()) + "-" + id.substr(id.find('-') + 1));
    EXPECT_TRUE(Has(lines[0], " request POST " + url)) << lines[0];
    // The lines after the first without their id and time, libcurl's own texts ("* ...") aside.
    std::string rest;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(IdOf(lines[i]), id) << lines[i];
        const std::string line = lines[i].substr(lines[i].find("ms ") + 3);
        if (line[0] != '*') rest += line + "\n";
    }
    EXPECT_TRUE(Has(rest,
                    "> POST /status/200?ct=text/plain&body=pong%0Aback HTTP/1.1\n"
                    "> Host: 127.0.0.1:" +
                        std::to_string(server.HttpPort()) +
                        "\n"
                        "> User-Agent: Orvex/1.0\n"
                        "> Content-Type:text/plain; charset=UTF-8\n"
                        "> Content-Length: 9\n"
                        "> body: 9 bytes\n"
                        "> | ping\n"
                        "> | body\n"
                        "< HTTP/1.1 200 OK\n"
                        "< Content-Type: text/plain\n"
                        "< Content-Length: 9\n"
                        "< body: 9 bytes\n"
                        "< | pong\n"
                        "< | back\n"))
        << rest;
    EXPECT_TRUE(Has(lines.back(), "ms end: status 200 after ")) << lines.back();
}

TEST(HttpTrace, ShowsEveryRedirectHop) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_GET);
    ASSERT_EQ(HTTP_Request(h, server.Http("/hops/2").c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    const std::string text = trace.Text();
    for (const char* part : {"> GET /hops/2 HTTP/1.1", "< Location: /hops/1", "* redirect 1 (302): GET http",
                             "> GET /hops/1 HTTP/1.1", "* redirect 2 (302): GET http",
                             "> GET /hops/0 HTTP/1.1", "< | arrived", "end: status 200 after "})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
}

TEST(HttpTrace, ShowsTheFailure) {
    ScopedTrace trace;
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_GET);
    // Port 1 on the loopback refuses at once.
    ASSERT_EQ(HTTP_Request(h, "http://127.0.0.1:1/", nullptr, nullptr), 0);
    const std::string text = trace.Text();
    EXPECT_TRUE(Has(text, " end: failed after ")) << text;
    EXPECT_TRUE(Has(text, std::string(" ms: ") + HTTP_GetLastError(h) + "\n")) << text;
}

// A URL refused before any exchange still leaves its reason in the trace,
// for requests and downloads alike.
TEST(HttpTrace, ShowsWhyAUrlIsRefused) {
    ScopedTrace trace;
    const char* const url = "http://alice:S3cretPW@h:8080abc/x";
    const std::string reason = "Port \"8080abc\" is not a port number (1-65535): http://alice@h:8080abc/x";
    HttpHandle h;
    ASSERT_EQ(HTTP_Request(h, url, nullptr, nullptr), 0);
    testing_support::TempDir dir;
    ASSERT_EQ(DownloadFile(url, dir.Path("t").c_str(), 0), reason);
    const std::string text = trace.Text();
    for (const char* title : {" request GET ", " download "}) {
        SCOPED_TRACE(title);
        const size_t start = text.find(std::string(title) + "http://alice:[redacted]@h:8080abc/x\n");
        ASSERT_NE(start, std::string::npos) << text;
        const size_t end = text.find(" end: refused after ", start);
        ASSERT_NE(end, std::string::npos) << text;
        EXPECT_EQ(text.find(" ms: " + reason + "\n", end), text.find(" ms: ", end)) << text;
    }
    EXPECT_FALSE(Has(text, "S3cretPW")) << text;
}

TEST(HttpTrace, NeverShowsTheCredentialsOfBasicAuthentication) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_GET);
    ASSERT_EQ(HTTP_Request(h, server.Http("/auth/orvex/s3cret").c_str(), "orvex", "s3cret"), 1)
        << HTTP_GetLastError(h);
    const std::string text = trace.Text();
    EXPECT_FALSE(Has(text, "s3cret")) << text;
    EXPECT_FALSE(Has(text, "b3J2ZXg6czNjcmV0")) << text;  // base64 of "orvex:s3cret"
    EXPECT_TRUE(Has(text, "> Authorization: Basic [redacted]\n")) << text;
    EXPECT_TRUE(Has(text, "> GET /auth/orvex/[redacted] HTTP/1.1")) << text;
}

TEST(HttpTrace, NeverShowsProxyCredentials) {
    auto& server = HttpTestServer::Get();
    // The test server serves as the proxy: it routes absolute-form requests on their path.
    const std::string proxy = "http://proxyuser:pr0xy@127.0.0.1:" + std::to_string(server.HttpPort());
    ScopedEnv httpProxy("http_proxy", proxy.c_str());
    ScopedEnv noProxy("no_proxy", nullptr);
    ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    ScopedTrace trace;
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_GET);
    ASSERT_EQ(HTTP_Request(h, "http://orvex.invalid/echo", nullptr, nullptr), 1) << HTTP_GetLastError(h);
    ASSERT_TRUE(Has(Response(h), "GET http://orvex.invalid/echo HTTP/1.1"));
    ASSERT_TRUE(Has(Response(h), "Proxy-Authorization: Basic cHJveHl1c2VyOnByMHh5"));
    const std::string text = trace.Text();
    EXPECT_FALSE(Has(text, "pr0xy")) << text;
    EXPECT_FALSE(Has(text, "cHJveHl1c2VyOnByMHh5")) << text;  // base64 of "proxyuser:pr0xy"
    EXPECT_TRUE(Has(text, "> Proxy-Authorization: Basic [redacted]\n")) << text;
}

TEST(HttpTrace, NeverShowsCookieValuesOrTokens) {
    ScopedTrace trace;
    net::HttpExchange exchange;
    exchange.url = HttpTestServer::Get().Http("/echo");
    exchange.method = "GET";
    exchange.headers = {"Cookie: session=abcdef123456; lang=en", "X-Api-Key: k3y-0123456789"};
    std::string body;
    const net::BodySink sink = [&body](const unsigned char* bytes, size_t length, std::string&) {
        body.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    };
    net::CHttpTransport transport;
    net::HttpOutcome outcome;
    ASSERT_TRUE(transport.Perform(exchange, sink, outcome)) << outcome.error;
    ASSERT_TRUE(Has(body, "Cookie: session=abcdef123456; lang=en\r\n"));
    const std::string text = trace.Text();
    EXPECT_TRUE(Has(text, "> Cookie: session=[redacted]; lang=[redacted]\n")) << text;
    EXPECT_TRUE(Has(text, "> X-Api-Key: [redacted]\n")) << text;
    // A long value is a key wherever it shows; a short one only in its header.
    EXPECT_TRUE(Has(text, "< | Cookie: session=[redacted]; lang=en\n")) << text;
    EXPECT_FALSE(Has(text, "abcdef123456")) << text;
    EXPECT_FALSE(Has(text, "k3y-0123456789")) << text;
}

TEST(HttpTrace, CutsBodiesPastTheLimitWithANote) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetContentType(h, "text/plain");
    HTTP_SetContent(h, std::string(100000, 'a').c_str());
    HTTP_Request(h, server.Http("/status/204").c_str(), nullptr, nullptr);
    const std::string text = trace.Text();
    EXPECT_TRUE(Has(text, "> body: 100000 bytes (the first 65536 shown, 34464 left out)\n")) << text;
    EXPECT_TRUE(Has(text, "> | " + std::string(65536, 'a') + "\n"));
    EXPECT_FALSE(Has(text, std::string(65537, 'a')));
}

TEST(HttpTrace, ShowsBinaryBodiesAsACount) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_GET);
    ASSERT_EQ(HTTP_Request(h, server.Http("/bytes/3000").c_str(), nullptr, nullptr), 1)
        << HTTP_GetLastError(h);
    const std::string text = trace.Text();
    EXPECT_TRUE(Has(text, "< body: 3000 bytes, binary, not shown\n")) << text;
    EXPECT_FALSE(Has(text, "< | ")) << text;
}

TEST(HttpTrace, EachLineCarriesItsExchangeWhateverTheThreads) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    constexpr int kThreads = 4;
    constexpr int kRequests = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&server] {
            HttpHandle h;
            HTTP_SetVerb(h, HTTP_VERB_GET);
            for (int i = 0; i < kRequests; ++i)
                HTTP_Request(h, server.Http("/echo").c_str(), nullptr, nullptr);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Each exchange: one first line, then lines in time order, then one end.
    std::map<std::string, std::vector<std::string>> exchanges;
    const std::string pid = std::to_string(getpid()) + "-";
    for (const std::string& line : Lines(trace.Text())) {
        ASSERT_EQ(line.rfind(pid, 0), 0u) << line;
        exchanges[IdOf(line)].push_back(line);
    }
    ASSERT_EQ(exchanges.size(), static_cast<size_t>(kThreads * kRequests));
    for (const auto& [id, lines] : exchanges) {
        EXPECT_TRUE(Has(lines.front(), " request GET http://127.0.0.1:")) << lines.front();
        EXPECT_TRUE(Has(lines.back(), "ms end: status 200 after ")) << lines.back();
        EXPECT_TRUE(Has(lines[1], " +")) << lines[1];
    }
}

TEST(HttpTrace, UnsetOrEmptyWritesNothing) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedTrace trace(value);
        testing::internal::CaptureStderr();
        HttpHandle h;
        HTTP_SetVerb(h, HTTP_VERB_GET);
        const int done = HTTP_Request(h, HttpTestServer::Get().Http("/echo").c_str(), nullptr, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(done, 1) << HTTP_GetLastError(h);
        EXPECT_FALSE(net::Enabled());
    }
}

TEST(HttpTrace, ATraceThatCannotBeOpenedLeavesCallsWorking) {
    TempDir dir;
    WriteFile(dir.Path("file"), "");
    // Below a regular file nothing can be made, root or not.
    const std::string path = dir.Path("file") + "/trace";
    ScopedTrace trace(path.c_str());
    testing::internal::CaptureStderr();
    HttpHandle h;
    HTTP_SetVerb(h, HTTP_VERB_GET);
    const int first =
        HTTP_Request(h, HttpTestServer::Get().Http("/status/200?body=fine").c_str(), nullptr, nullptr);
    const int second =
        HTTP_Request(h, HttpTestServer::Get().Http("/status/200?body=fine").c_str(), nullptr, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 1) << HTTP_GetLastError(h);
    EXPECT_EQ(second, 1) << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "fine");
    // Said once, not once per call.
    EXPECT_EQ(err, "orvex: ORVEX_TRACE: " + path + ": Not a directory; no trace is written\n");
}

}  // namespace
