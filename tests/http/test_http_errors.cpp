// Statuses, failures and their texts, TLS, timeouts, redirects and
// credentials, against the local test server.
#include "common/test_support.h"
#include "http/http_test_server.h"
#include "http/http_test_util.h"

#include <orvex.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

using testing_support::HttpHandle;
using testing_support::HttpTestServer;
using testing_support::Response;
using testing_support::ScopedEnv;

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A URL as the value of a query parameter (/redirect/<code>?to=...).
std::string QueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// http -> https -> http: the last hop leaves https.
std::string DownFromTlsChain(const HttpTestServer& server, const std::string& last) {
    return server.Http("/redirect/302?to=" +
                       QueryValue(server.Https("/redirect/302?to=" + QueryValue(server.Http(last)))));
}

const char* const kDownFromTls =
    "Redirect refused (only http and https are followed, never https to http): "
    "Protocol \"http\" not supported or disabled in libcurl";

struct StatusCase {
    int status;
    const char* error;
};

TEST(HttpStatus, EveryStatusButTwoHundredFailsWithItsText) {
    const StatusCase cases[] = {
        {400, "Return Error Code=400(Unintelligble request)"},
        {404, "Return Error Code=404(Requested URL not found)"},
        {405, "Return Error Code=405(Server does not support requested method)"},
        {500, "Return Error Code=500(Unknown server error)"},
        {503, "Return Error Code=503(Server capacity reached)"},
        {300, "Return Error Code=300(Information)"},
        {302, "Return Error Code=302(Information)"},
        {304, "Return Error Code=304(Information)"},
        {399, "Return Error Code=399(Information)"},
        {401, "Return Error Code=401(Request error)"},
        {418, "Return Error Code=418(Request error)"},
        {499, "Return Error Code=499(Request error)"},
        {501, "Return Error Code=501(Server error)"},
        {502, "Return Error Code=502(Server error)"},
        {599, "Return Error Code=599(Server error)"},
        {201, "Return Error Code=201"},
        {204, "Return Error Code=204"},
        {299, "Return Error Code=299"},
        {600, "Return Error Code=600"},
        {999, "Return Error Code=999"},
    };
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string url = server.Http("/status/" + std::to_string(c.status));
        EXPECT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 0);
        EXPECT_STREQ(HTTP_GetLastError(h), c.error);
        // The body of a failed status stays readable.
        const std::string body =
            c.status == 204 || c.status == 304 ? "" : "status " + std::to_string(c.status);
        EXPECT_EQ(Response(h), body);
        EXPECT_EQ(HTTP_GetBodyBytes_Response(h), static_cast<int>(body.size()));
    }
}

TEST(HttpStatus, SuccessKeepsTheEarlierErrorText) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    ASSERT_EQ(HTTP_Request(h, server.Http("/status/503").c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(HTTP_Request(h, server.Http("/status/200?ct=text/x-test&body=fine").c_str(), nullptr, nullptr),
              1);
    EXPECT_STREQ(HTTP_GetLastError(h), "Return Error Code=503(Server capacity reached)");
    EXPECT_EQ(Response(h), "fine");
    EXPECT_STREQ(HTTP_GetResponseContentType(h), "text/x-test");
    // A response without a content type keeps the previous one.
    ASSERT_EQ(HTTP_Request(h, server.Http("/status/200?ct=").c_str(), nullptr, nullptr), 1);
    EXPECT_STREQ(HTTP_GetResponseContentType(h), "text/x-test");
    // Nor does the redirect on the way give it one.
    const std::string redirected = server.Http("/redirect/302?to=" + QueryValue("/status/200?ct="));
    ASSERT_EQ(HTTP_Request(h, redirected.c_str(), nullptr, nullptr), 1);
    EXPECT_STREQ(HTTP_GetResponseContentType(h), "text/x-test");
}

TEST(HttpStatus, Counters) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    ASSERT_EQ(HTTP_Request(h, server.Http("/bytes/100000").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(HTTP_GetResponseContentLength(h), 100000);
    EXPECT_EQ(HTTP_GetBodyBytes_Response(h), 100000);
    EXPECT_EQ(Response(h).substr(250, 8), std::string("\xFA\xFB\xFC\xFD\xFE\xFF\x00\x01", 8));
    ASSERT_EQ(HTTP_Request(h, server.Http("/stall/1").c_str(), nullptr, nullptr), 1);
    EXPECT_GE(HTTP_GetMilliSeconds(h), 1000);
    EXPECT_EQ(Response(h), "late");
}

TEST(HttpFailure, RefusedConnection) {
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, "http://127.0.0.1:1/x", nullptr, nullptr), 0);
    const std::string error = HTTP_GetLastError(h);
    EXPECT_TRUE(StartsWith(error, "Failed to connect to 127.0.0.1 port 1 after ")) << error;
    EXPECT_TRUE(EndsWith(error, " ms: Couldn't connect to server")) << error;
}

TEST(HttpFailure, UnknownHost) {
    // A label longer than 63 characters cannot become a DNS query, so the
    // lookup fails without leaving the machine.
    const std::string host = std::string(70, 'a') + ".invalid";
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, ("http://" + host + "/x").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(HTTP_GetLastError(h)), "Could not resolve host: " + host);
}

TEST(HttpFailure, BodyCutShort) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Http("/cut/100/10").c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "transfer closed with 90 bytes remaining to read");
    EXPECT_EQ(Response(h), std::string(10, 'y'));
}

TEST(HttpFailure, ResponseLargerThanTheBufferFailsBeforeReading) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    const std::string url = server.Http("/cut/3000000000/10");
    EXPECT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(HTTP_GetLastError(h)),
              "Response too large: the byte buffer holds at most 2 GiB (" + url + ")");
    EXPECT_EQ(HTTP_GetResponseContentLength(h), 0);
}

TEST(HttpFailure, StalledServer) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetTimeouts(h, 5, 1);
    EXPECT_EQ(HTTP_Request(h, server.Http("/stall/4").c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h),
                 "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds");
    // A slow but moving transfer is not a stall.
    EXPECT_EQ(HTTP_Request(h, server.Http("/trickle/5/300").c_str(), nullptr, nullptr), 1)
        << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "xxxxx");
}

TEST(HttpDeadline, BoundsTheWholeRequest) {
    auto& server = HttpTestServer::Get();
    // Four bytes a second for five seconds: never a stall, always too long.
    const std::string url = server.Http("/trickle/20/250");
    HttpHandle h;
    HTTP_SetDeadline(h, 1);
    EXPECT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(HTTP_GetLastError(h)), "Request deadline of 1 second reached (" + url + ")");

    ScopedEnv deadline("ORVEX_REQUEST_TIMEOUT", "2");
    HttpHandle fresh;
    EXPECT_EQ(HTTP_Request(fresh, url.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(HTTP_GetLastError(fresh)), "Request deadline of 2 seconds reached (" + url + ")");
}

TEST(HttpDeadline, DownloadsHaveNone) {
    auto& server = HttpTestServer::Get();
    ScopedEnv deadline("ORVEX_REQUEST_TIMEOUT", "1");
    testing_support::TempDir dir;
    EXPECT_STREQ(DownloadFile(server.Http("/trickle/8/250").c_str(), dir.Path("t").c_str(), 0), "");
    EXPECT_EQ(testing_support::ReadFile(dir.Path("t")), "xxxxxxxx");
}

// A listener whose accept queue is full: further connection attempts get no
// answer, as from a host that is down.
class FullListener {
public:
    FullListener() {
        m_nListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_nListen, 0);
        socklen_t size = sizeof address;
        getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &size);
        m_nPort = ntohs(address.sin_port);
        for (int i = 0; i < 8; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_Fill.push_back(fd);
        }
    }
    ~FullListener() {
        for (int fd : m_Fill) close(fd);
        close(m_nListen);
    }
    int Port() const { return m_nPort; }

private:
    int m_nListen = -1;
    int m_nPort = 0;
    std::vector<int> m_Fill;
};

TEST(HttpFailure, ConnectTimeout) {
    FullListener listener;
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x";
    const std::string prefix =
        "Failed to connect to 127.0.0.1 port " + std::to_string(listener.Port()) + " after ";
    HttpHandle h;
    HTTP_SetTimeouts(h, 1, 60);
    EXPECT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 0);
    std::string error = HTTP_GetLastError(h);
    EXPECT_TRUE(StartsWith(error, prefix)) << error;
    EXPECT_TRUE(EndsWith(error, " ms: Timeout was reached")) << error;

    ScopedEnv connect("ORVEX_CONNECT_TIMEOUT", "1");
    HttpHandle fresh;
    EXPECT_EQ(HTTP_Request(fresh, url.c_str(), nullptr, nullptr), 0);
    error = HTTP_GetLastError(fresh);
    EXPECT_TRUE(StartsWith(error, prefix)) << error;
    EXPECT_TRUE(EndsWith(error, " ms: Timeout was reached")) << error;
}

TEST(HttpFailure, StallLimitFromTheEnvironment) {
    auto& server = HttpTestServer::Get();
    ScopedEnv stall("ORVEX_STALL_TIMEOUT", "1");
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Http("/stall/4").c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h),
                 "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds");
    // The object's own limit wins over the environment's.
    HTTP_SetTimeouts(h, 0, 10);
    EXPECT_EQ(HTTP_Request(h, server.Http("/stall/2").c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
}

TEST(HttpTls, UnknownCertificateIsRefused) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", nullptr);
    ScopedEnv insecure("ORVEX_INSECURE_TLS", nullptr);
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Https("/echo").c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "SSL certificate problem: unable to get local issuer certificate");
    EXPECT_EQ(HTTP_GetResponseContentLength(h), 0);
}

TEST(HttpTls, PrivateCaIsTrusted) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", server.CaFile().c_str());
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Https("/status/200?body=secret").c_str(), nullptr, nullptr), 1)
        << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "secret");
}

TEST(HttpTls, InsecureSwitchTurnsCheckingOff) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", nullptr);
    HttpHandle h;
    {
        ScopedEnv insecure("ORVEX_INSECURE_TLS", "1");
        EXPECT_EQ(HTTP_Request(h, server.Https("/status/200").c_str(), nullptr, nullptr), 1)
            << HTTP_GetLastError(h);
    }
    ScopedEnv notOne("ORVEX_INSECURE_TLS", "yes");
    EXPECT_EQ(HTTP_Request(h, server.Https("/status/200").c_str(), nullptr, nullptr), 0);
}

TEST(HttpRedirect, FollowedUpToTen) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Http("/hops/10").c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "arrived");
    EXPECT_EQ(HTTP_Request(h, server.Http("/hops/11").c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "Maximum (10) redirects followed");
}

TEST(HttpRedirect, PlainToTlsIsFollowed) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", server.CaFile().c_str());
    HttpHandle h;
    const std::string url = server.Http("/redirect/301?to=" + server.Https("/status/200?body=safe"));
    EXPECT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "safe");
}

TEST(HttpRedirect, TlsToPlainAndOtherSchemesAreRefused) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", server.CaFile().c_str());
    struct RedirectCase {
        std::string url;
        const char* error;
    };
    const RedirectCase cases[] = {
        {server.Https("/redirect/302?to=" + server.Http("/echo")),
         "Redirect refused (only http and https are followed, never https to http): "
         "Protocol \"http\" not supported or disabled in libcurl"},
        {server.Http("/redirect/302?to=ftp://127.0.0.1:1/x"),
         "Redirect refused (only http and https are followed, never https to http): "
         "Protocol \"ftp\" not supported or disabled in libcurl"},
        {server.Http("/redirect/307?to=file:///etc/passwd"),
         "Redirect refused (only http and https are followed, never https to http): "
         "Protocol \"file\" not supported or disabled in libcurl"},
        {DownFromTlsChain(server, "/echo"), kDownFromTls},
    };
    HttpHandle h;
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HTTP_Request(h, c.url.c_str(), nullptr, nullptr), 0);
        EXPECT_STREQ(HTTP_GetLastError(h), c.error);
        EXPECT_EQ(HTTP_GetResponseContentLength(h), 0);
    }
}

TEST(HttpRedirect, DownloadsNeverLeaveTlsEither) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", server.CaFile().c_str());
    testing_support::TempDir dir;
    const std::string target = dir.Path("t");
    EXPECT_STREQ(DownloadFile(DownFromTlsChain(server, "/bytes/10").c_str(), target.c_str(), 0),
                 kDownFromTls);
    EXPECT_STREQ(
        DownloadFile(server.Http("/redirect/302?to=" + QueryValue(server.Https("/bytes/10"))).c_str(),
                     target.c_str(), 0),
        "");
}

struct BodyRedirectCase {
    int verb;
    int status;
    const char* content;
    const char* requestLine;  // as the target receives it
    bool bodyResent;
};

TEST(HttpRedirect, EachStatusDecidesWhetherMethodAndBodyGoOn) {
    const BodyRedirectCase cases[] = {
        {0, 301, "abc", "GET /echo HTTP/1.1", false},   {0, 302, "abc", "GET /echo HTTP/1.1", false},
        {0, 303, "abc", "GET /echo HTTP/1.1", false},   {0, 307, "abc", "POST /echo HTTP/1.1", true},
        {0, 308, "abc", "POST /echo HTTP/1.1", true},   {3, 301, "abc", "PUT /echo HTTP/1.1", true},
        {3, 302, "abc", "PUT /echo HTTP/1.1", true},    {3, 303, "abc", "GET /echo HTTP/1.1", false},
        {3, 307, "abc", "PUT /echo HTTP/1.1", true},    {3, 308, "abc", "PUT /echo HTTP/1.1", true},
        {5, 302, "abc", "DELETE /echo HTTP/1.1", true}, {5, 303, "abc", "GET /echo HTTP/1.1", false},
        {5, 303, "", "GET /echo HTTP/1.1", false},      {4, 307, "abc", "LINK /echo HTTP/1.1", true},
        {6, 308, "abc", "UNLINK /echo HTTP/1.1", true}, {6, 303, "abc", "GET /echo HTTP/1.1", false},
        {1, 303, "abc", "GET /echo HTTP/1.1", false},   {1, 301, "", "GET /echo HTTP/1.1", false},
        {2, 303, "", "HEAD /echo HTTP/1.1", false},
    };
    const char* const kVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetContentType(h, "text/plain");
    for (const BodyRedirectCase& c : cases) {
        const std::string url = server.Http("/redirect/" + std::to_string(c.status) + "?to=/echo");
        SCOPED_TRACE(std::string(kVerbs[c.verb]) + " '" + c.content + "' " + url);
        HTTP_SetVerb(h, c.verb);
        HTTP_SetContent(h, c.content);
        ASSERT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
        if (c.verb == 2) continue;  // a HEAD answer has no body to echo
        const int length = c.bodyResent ? 3 : -1;
        EXPECT_EQ(Response(h),
                  testing_support::ExpectedHead(c.requestLine, server.HttpPort(),
                                                "Content-Type:text/plain; charset=UTF-8", length) +
                      (c.bodyResent ? "abc" : ""));
    }
}

TEST(HttpRedirect, APutAnsweredBySeeOtherEndsWithTheAnswerPointedAt) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    HTTP_SetVerb(h, 3);
    HTTP_SetContent(h, "stored");
    const std::string done = server.Http("/redirect/303?to=" + QueryValue("/status/200?body=result"));
    EXPECT_EQ(HTTP_Request(h, done.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "result");
    EXPECT_EQ(HTTP_GetStatusCode(h), 200);
    const std::string gone = server.Http("/redirect/303?to=/status/404");
    EXPECT_EQ(HTTP_Request(h, gone.c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "Return Error Code=404(Requested URL not found)");
    EXPECT_EQ(HTTP_GetStatusCode(h), 404);
}

TEST(HttpAuth, CredentialsAnswerTheServersScheme) {
    auto& server = HttpTestServer::Get();
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Http("/auth/ann/s3cret").c_str(), "ann", "s3cret"), 1)
        << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "welcome ann");
    EXPECT_EQ(HTTP_Request(h, server.Http("/auth/ann/s3cret").c_str(), "ann", "wrong"), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "Return Error Code=401(Request error)");
    // Written in the URL, they serve as well.
    const std::string inUrl =
        "http://ann:s3cret@127.0.0.1:" + std::to_string(server.HttpPort()) + "/auth/ann/s3cret";
    EXPECT_EQ(HTTP_Request(h, inUrl.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    // Credentials belong to one request only.
    EXPECT_EQ(HTTP_Request(h, server.Http("/auth/ann/s3cret").c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "Return Error Code=401(Request error)");
}

TEST(HttpAuth, CredentialsFollowARedirectOnlyWithinTheOrigin) {
    auto& server = HttpTestServer::Get();
    ScopedEnv ca("ORVEX_CA_BUNDLE", server.CaFile().c_str());
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, server.Http("/redirect/302?to=/auth/ann/pw").c_str(), "ann", "pw"), 1)
        << HTTP_GetLastError(h);
    EXPECT_EQ(Response(h), "welcome ann");
    const std::string elsewhere = server.Http("/redirect/302?to=" + QueryValue(server.Https("/auth/ann/pw")));
    EXPECT_EQ(HTTP_Request(h, elsewhere.c_str(), "ann", "pw"), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "Return Error Code=401(Request error)");
}

TEST(HttpProxy, TakenFromTheEnvironment) {
    auto& server = HttpTestServer::Get();
    const std::string proxy = server.Http("");
    ScopedEnv viaProxy("http_proxy", proxy.c_str());
    HttpHandle h;
    // The proxy (our server) receives the whole URL and resolves nothing.
    ASSERT_EQ(HTTP_Request(h, "http://proxied.invalid/echo", nullptr, nullptr), 1) << HTTP_GetLastError(h);
    const std::string echoed = Response(h);
    EXPECT_EQ(echoed.substr(0, echoed.find("\r\n")), "GET http://proxied.invalid/echo HTTP/1.1");
    EXPECT_NE(echoed.find("\r\nHost: proxied.invalid\r\n"), std::string::npos) << echoed;
}

// Each request reads the environment as it is then, on a handle used before or not.
TEST(HttpProxy, EachRequestTakesTheEnvironmentAsItIsThen) {
    auto& server = HttpTestServer::Get();
    ScopedEnv noProxy("no_proxy", nullptr);
    ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    const std::string url = server.Http("/echo");
    const auto requestLine = [](const HttpHandle& h) {
        const std::string echoed = Response(h);
        return echoed.substr(0, echoed.find("\r\n"));
    };
    HttpHandle h;
    ASSERT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    EXPECT_EQ(requestLine(h), "GET /echo HTTP/1.1");
    {
        ScopedEnv viaProxy("http_proxy", server.Http("").c_str());
        ASSERT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
        EXPECT_EQ(requestLine(h), "GET " + url + " HTTP/1.1");
    }
    ASSERT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    EXPECT_EQ(requestLine(h), "GET /echo HTTP/1.1");
}

}  // namespace
