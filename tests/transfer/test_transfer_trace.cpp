// The wire trace of file transfers (ORVEX_TRACE) and orvex -v: downloads
// over http, ftp and file names, FTP uploads, and FTP passwords kept out.
#include "common/test_support.h"
#include "http/http_test_server.h"
#include "http/trace_test_util.h"
#include "transfer/ftp_test_server.h"

#include <orvex.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

using testing_support::FtpTestServer;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::ScopedTrace;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TransferTrace, ShowsAnHttpDownload) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    WriteFile(server.Root() + "/traced.txt", "line one\nline two\n");
    TempDir dir;
    const std::string url = server.Http("/file/traced.txt");
    ASSERT_STREQ(DownloadFile(url.c_str(), dir.Path("traced.txt").c_str(), 0), "");
    const std::string text = trace.Text();
    for (const std::string& part : std::vector<std::string>{
             " download " + url + "\n", "> GET /file/traced.txt HTTP/1.1\n", "< HTTP/1.1 200 OK\n",
             "< body: 18 bytes\n", "< | line one\n", "< | line two\n", "end: status 200 after "})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
}

TEST(TransferTrace, NeverShowsAPasswordInTheUrl) {
    ScopedTrace trace;
    auto& server = HttpTestServer::Get();
    const std::string url = "http://orvex:hunter2@127.0.0.1:" + std::to_string(server.HttpPort()) + "/echo";
    TempDir dir;
    ASSERT_STREQ(DownloadFile(url.c_str(), dir.Path("echo").c_str(), 0), "");
    // The server echoes the request, credentials and all: the trace still shows none.
    ASSERT_TRUE(Has(ReadFile(dir.Path("echo")), "Authorization: Basic b3J2ZXg6aHVudGVyMg=="));
    const std::string text = trace.Text();
    EXPECT_FALSE(Has(text, "hunter2")) << text;
    EXPECT_FALSE(Has(text, "b3J2ZXg6aHVudGVyMg")) << text;  // base64 of "orvex:hunter2"
    EXPECT_TRUE(Has(text, " download http://orvex:[redacted]@127.0.0.1:")) << text;
    EXPECT_TRUE(Has(text, "> Authorization: Basic [redacted]\n")) << text;
    EXPECT_TRUE(Has(text, "< | Authorization: Basic [redacted]\n")) << text;
}

TEST(TransferTrace, ShowsALocalFileRead) {
    ScopedTrace trace;
    TempDir dir;
    WriteFile(dir.Path("source.txt"), "12345");
    const std::string url = "file://" + dir.Path("source.txt");
    ASSERT_STREQ(DownloadFile(url.c_str(), dir.Path("copy.txt").c_str(), 0), "");
    ASSERT_STRNE(DownloadFile(("file://" + dir.Path("missing")).c_str(), dir.Path("copy.txt").c_str(), 0),
                 "");
    const std::string text = trace.Text();
    EXPECT_TRUE(Has(text, " file " + dir.Path("source.txt") + "\n")) << text;
    EXPECT_TRUE(Has(text, "ms end: opened, 5 bytes after ")) << text;
    EXPECT_TRUE(Has(text, " ms: " + dir.Path("missing") + ": No such file or directory\n")) << text;
}

TEST(TransferTrace, FtpTransfersNeverShowThePassword) {
    ScopedTrace trace;
    auto& server = FtpTestServer::Get();
    WriteFile(server.Root() + "/traced.txt", "over ftp\n");
    TempDir dir;
    const std::string named = "ftp://orvex:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/";
    ASSERT_STREQ(DownloadFile((named + "traced.txt").c_str(), dir.Path("traced.txt").c_str(), 0), "");
    ASSERT_STREQ(UploadFile((named + "traced-up.txt").c_str(), dir.Path("traced.txt").c_str()), "");
    EXPECT_EQ(ReadFile(server.Root() + "/traced-up.txt"), "over ftp\n");
    const std::string text = trace.Text();
    EXPECT_FALSE(Has(text, "s3cret")) << text;
    for (const char* part : {" FTP login ftp://127.0.0.1:", "> USER orvex\n", "> PASS [redacted]\n", "< 230 ",
                             "end: logged in after ", " FTP download ftp://127.0.0.1:", "< | over ftp\n",
                             " FTP upload ftp://127.0.0.1:", "> | over ftp\n", "end: complete after "})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
}

struct RefusalCase {
    std::string name;
    bool upload;
    std::string text;    // what the call returns, as it always has
    std::string title;   // the exchange's first line, after its kind
    std::string reason;  // what the trace says of it, at the start of the end line's detail
};

TEST(TransferTrace, ShowsWhyANameIsRefused) {
    ScopedTrace trace;
    TempDir dir;
    WriteFile(dir.Path("up"), "x");
    const RefusalCase cases[] = {
        {"127.0.0.1:8766/x", false, "127.0.0.1:8766/x load failure!\t", " download 127.0.0.1:8766/x\n",
         "no scheme: a URL starts with http:// or https://, an FTP name with ftp://, a "
         "local "
         "file with file:// or /\n"},
        {"relative/name", false, "relative/name load failure!\t", " download relative/name\n", "no scheme: "},
        {"gopher://alice:S3cretPW@host/f", false, "gopher://alice@host/f load failure!\t",
         " download gopher://alice:[redacted]@host/f\n",
         "unknown scheme \"gopher\": downloads read http, https, ftp and file names\n"},
        {"file://otherhost/etc/hostname", false, "file://otherhost/etc/hostname load failure!\t",
         " download file://otherhost/etc/hostname\n",
         "a file name of another host, \"otherhost\": only local files are read "
         "(file:///path, file://localhost/path)\n"},
        {"ftp.example.com/f", false, "Invalid Ftp filename: ftp.example.com/f",
         " FTP download ftp.example.com/f\n",
         "no \"//\" in it: an FTP name is ftp://host/path (downloads take any name starting with \"ftp\" for "
         "one)\n"},
        {"ftp://server-without-path", true, "Invalid Ftp filename: ftp://server-without-path",
         " FTP upload ftp://server-without-path\n", "no path after the server \"server-without-path\"\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.upload ? UploadFile(c.name.c_str(), dir.Path("up").c_str())
                                          : DownloadFile(c.name.c_str(), dir.Path("t").c_str(), 0);
        EXPECT_EQ(text, c.text);
        const std::string lines = trace.Text();
        const size_t title = lines.find(c.title);
        ASSERT_NE(title, std::string::npos) << lines;
        // The exchange's own end line follows its title.
        const size_t end = lines.find("end: refused after ", title);
        ASSERT_NE(end, std::string::npos) << lines;
        EXPECT_EQ(lines.find(" ms: " + c.reason, end), lines.find(" ms: ", end)) << lines;
    }
    EXPECT_FALSE(Has(trace.Text(), "S3cretPW"));
}

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs orvex with the arguments, capturing its standard output and error.
CommandRun Orvex(const std::string& arguments, const std::string& environment = "") {
    TempDir dir;
    const std::string line =
        environment + " " + ORVEX_CLI_PATH + " " + arguments + " </dev/null 2>" + dir.Path("err");
    CommandRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(dir.Path("err"));
    return run;
}

TEST(TransferTrace, OrvexVerboseTracesToStandardError) {
    auto& server = HttpTestServer::Get();
    const std::string url = server.Http("/status/200?body=quiet");
    for (const char* option : {"-v", "--verbose"}) {
        const CommandRun run = Orvex(std::string(option) + " get '" + url + "'", "env -u ORVEX_TRACE");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "quiet");
        EXPECT_TRUE(Has(run.err, " request GET " + url + "\n")) << run.err;
        EXPECT_TRUE(Has(run.err, "end: status 200 after ")) << run.err;
    }
    // A trace already asked for keeps its place.
    TempDir dir;
    const CommandRun run = Orvex("-v get '" + url + "'", "ORVEX_TRACE=" + dir.Path("trace"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Has(ReadFile(dir.Path("trace")), "end: status 200 after "));
    // Without -v, nothing.
    const CommandRun quiet = Orvex("get '" + url + "'", "env -u ORVEX_TRACE");
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
