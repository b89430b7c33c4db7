// No text a transfer returns carries the password of a URL or FTP name: each
// shows the name as "scheme://user@host/...".
#include "common/test_support.h"
#include "http/http_test_server.h"
#include "net/url_password.h"
#include "transfer/ftp_test_server.h"
#include "transfer/transfer_functions.h"

#include <orvex.h>
#include <orvex/internet.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing_support::FtpTestServer;
using testing_support::HttpTestServer;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

int CancelAtOnce(void* /*user*/, long long /*done*/, long long /*total*/) { return 1; }

// Opens nothing and says nothing, so the call's own text is left.
class SilentInternet : public CInternet {
protected:
    CStdioFile* OpenURL(CInternetSession&, const char*, CString&) override { return nullptr; }
};

std::string Text(const CString& text) { return text.GetString(); }

struct PasswordCase {
    const char* what;
    std::function<std::string()> run;
    std::string text;  // what the text holds
    const char* password;
};

TEST(TransferPasswords, NoTextCarriesTheUrlsPassword) {
    const std::string http = "127.0.0.1:" + std::to_string(HttpTestServer::Get().HttpPort());
    auto& ftp = FtpTestServer::Get();
    const std::string ftpHost = "127.0.0.1:" + std::to_string(ftp.Port());
    WriteFile(ftp.Root() + "/pw.bin", "bytes");
    TempDir dir;
    const std::string target = dir.Path("t");
    WriteFile(dir.Path("source"), "up");
    const char* pw = "S3cretPW";
    // The server's own account, for the cases that must get past the login.
    const char* account = FtpTestServer::Password();
    const std::string login = "ftp://" + std::string(FtpTestServer::User()) + ":" + account + "@" + ftpHost;
    const std::string shown = "ftp://" + std::string(FtpTestServer::User()) + "@" + ftpHost;

    const std::string missing = "http://alice:S3cretPW@" + http + "/status/404";
    const std::string shown404 =
        "http://alice@" + http + "/status/404 load failure (status 404 Not Found)!\t";
    const PasswordCase cases[] = {
        {"a status failure", [&] { return std::string(DownloadFile(missing.c_str(), target.c_str(), 0)); },
         shown404, pw},
        {"a status failure into a buffer",
         [&] {
             CInternet internet;
             CBuffer buffer;
             CString error;
             internet.Http_Download(missing.c_str(), buffer, error);
             return Text(error);
         },
         shown404, pw},
        {"a cancel",
         [&] {
             const std::string url = "http://alice:S3cretPW@" + http + "/bytes/100";
             return std::string(DownloadFileEx(url.c_str(), target.c_str(), 0, CancelAtOnce, nullptr));
         },
         "Transfer cancelled: http://alice@" + http + "/bytes/100", pw},
        {"a cancel over ftp",
         [&] {
             const std::string name = login + "/pw.bin";
             return std::string(DownloadFileEx(name.c_str(), target.c_str(), 0, CancelAtOnce, nullptr));
         },
         "Transfer cancelled: " + shown + "/pw.bin", account},
        {"a cancelled upload",
         [&] {
             const std::string name = login + "/pw-up.bin";
             return std::string(
                 UploadFileEx(name.c_str(), dir.Path("source").c_str(), CancelAtOnce, nullptr));
         },
         "Transfer cancelled: " + shown + "/pw-up.bin", account},
        {"a malformed URL",
         [&] {
             return std::string(DownloadFile("http://alice:S3cretPW@127.0.0.1:99999/x", target.c_str(), 0));
         },
         ": http://alice@127.0.0.1:99999/x", pw},
        {"an unknown scheme",
         [&] { return std::string(DownloadFile("gopher://alice:S3cretPW@host/f", target.c_str(), 0)); },
         "gopher://alice@host/f load failure!\t", pw},
        {"no scheme", [&] { return std::string(DownloadFile("alice:S3cretPW@host/f", target.c_str(), 0)); },
         "alice@host/f load failure!\t", pw},
        {"an ftp name without a path",
         [&] { return std::string(DownloadFile("ftp://alice:S3cretPW@host", target.c_str(), 0)); },
         "Invalid Ftp filename: ftp://alice@host", pw},
        {"an upload to an ftp name without a path",
         [&] { return std::string(UploadFile("ftp://alice:S3cretPW@host", dir.Path("source").c_str())); },
         "Invalid Ftp filename: ftp://alice@host", pw},
        {"a refused login",
         [&] {
             const std::string name = "ftp://alice:S3cretPW@" + ftpHost + "/pw.bin";
             return std::string(DownloadFile(name.c_str(), target.c_str(), 0));
         },
         "Ftp Server \"alice@" + ftpHost + "\" connection failure:\r\n", pw},
        {"a URL without a file name",
         [&] {
             CInternet internet;
             CString localFile;
             CString error;
             internet.Http_Download_ToDir_SameFilename("http://alice:S3cretPW@host/dir/", dir.path().c_str(),
                                                       localFile, error, 0);
             return Text(error);
         },
         "Invalid URL filename: http://alice@host/dir/", pw},
        {"a failure without a text",
         [&] {
             SilentInternet internet;
             return Text(DownloadFileText(internet, "http://alice:S3cretPW@host/x", target.c_str(), 0));
         },
         "DownloadFile( http://alice@host/x ) cause an unknown Error!\t", pw},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.run();
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(text.find(c.password), std::string::npos) << text;
    }
}

TEST(TransferPasswords, EveryUrlInATextLosesItsPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://alice:pw@host/x", "http://alice@host/x"},
        {"http://al%40ice:p%3Aw@host:8080/x?y=1", "http://al%40ice@host:8080/x?y=1"},
        {"ftp://a@b:pw@host/x", "ftp://a@b@host/x"},  // the host follows the last '@'
        {"http://u:p@[::1]:80/x", "http://u@[::1]:80/x"},
        {"see http://a:1@h and HTTPS://b:2@k/", "see http://a@h and HTTPS://b@k/"},
        {"alice:pw@host:21", "alice@host:21"},
        {"http://alice@host/x", "http://alice@host/x"},
        {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},
        {"/local/a:b@c", "/local/a:b@c"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(net::WithoutUrlPasswords(text), shown) << text;
    EXPECT_EQ(net::MarkUrlPasswords("x http://a:b@h/", "[redacted]"), "x http://a:[redacted]@h/");
    EXPECT_EQ(net::UrlPassword("user:pw@host"), "pw");
    EXPECT_EQ(net::UrlPassword("http://user@host/a:b@c"), "");
}

}  // namespace
