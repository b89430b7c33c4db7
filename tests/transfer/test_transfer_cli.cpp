// The orvex download and upload commands: exit statuses, the files they leave,
// and a progress bar on a terminal only.
#include "common/test_support.h"
#include "http/http_test_server.h"
#include "transfer/ftp_test_server.h"

#include <orvex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::FileNames;
using testing_support::FtpTestServer;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line, capturing its standard output and error.
CommandRun Shell(const std::string& line) {
    TempDir dir;
    const std::string command = line + " </dev/null 2>" + dir.Path("err");
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(dir.Path("err"));
    return run;
}

CommandRun Orvex(const std::string& arguments) {
    return Shell(std::string(ORVEX_CLI_PATH) + " " + arguments);
}

// The server's /bytes/<n> body: 0, 1, ..., 255, 0, ...
std::string Pattern(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 256);
    return bytes;
}

TEST(OrvexTransferCommand, UsageAndHelp) {
    for (const char* command : {"download --help", "upload --help"}) {
        const CommandRun run = Orvex(command);
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(
            run.out.rfind(std::string("usage: orvex ") + (command[0] == 'd' ? "download" : "upload"), 0), 0u)
            << command;
    }
    const CommandRun main = Orvex("--help");
    EXPECT_NE(main.out.find("  download URL FILE"), std::string::npos) << main.out;
    EXPECT_NE(main.out.find("  upload FTPNAME FILE"), std::string::npos) << main.out;

    for (const char* command :
         {"download", "download http://x/", "download http://x/ a b", "download http://x/ a --max-age",
          "download http://x/ a --max-age soon", "download http://x/ a --max-age -1",
          "download http://x/ a --bogus", "download http://x/ a --deadline",
          "download http://x/ a --deadline 1.5", "upload", "upload ftp://x/a", "upload ftp://x/a b c",
          "upload ftp://x/a b --bogus"}) {
        const CommandRun run = Orvex(command);
        EXPECT_EQ(run.status, 2) << command;
        // One line: the problem and where the usage is.
        const std::string hint =
            std::string("(see 'orvex ") + (command[0] == 'd' ? "download" : "upload") + " --help')\n";
        EXPECT_EQ(run.err.rfind("orvex: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.compare(run.err.size() - std::min(run.err.size(), hint.size()), hint.size(), hint),
                  0)
            << run.err;
        EXPECT_TRUE(run.out.empty()) << command;
    }
}

TEST(OrvexTransferCommand, DownloadWritesTheFileAndNothingElse) {
    TempDir dir;
    const CommandRun run =
        Orvex("download " + HttpTestServer::Get().Http("/bytes/100000") + " " + dir.Path("out"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");  // no progress: standard error is no terminal here
    EXPECT_EQ(ReadFile(dir.Path("out")), Pattern(100000));
}

TEST(OrvexTransferCommand, MaxAgeKeepsAFreshFile) {
    TempDir dir;
    WriteFile(dir.Path("out"), "kept");
    // A URL that would fail shows that nothing was fetched.
    const CommandRun run = Orvex("download " + HttpTestServer::Get().Http("/status/404") + " " +
                                 dir.Path("out") + " --max-age 3600");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.Path("out")), "kept");
}

// The library's text without the tab, CR or LF it may end in.
std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of("\t\r\n") + 1);
    return text;
}

TEST(OrvexTransferCommand, ADeadlineEndsASlowDownload) {
    TempDir dir;
    WriteFile(dir.Path("out"), "old");
    // 1000 bytes, one each 20 ms: past the deadline long before the end, never stalled.
    const std::string url = HttpTestServer::Get().Http("/trickle/1000/20");
    const CommandRun run = Orvex("download " + url + " " + dir.Path("out") + " --deadline 1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orvex: Download deadline of 1 second reached (" + url + ")\n");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadFile(dir.Path("out")), "old");
}

TEST(OrvexTransferCommand, FailedDownloadGivesTheReasonAndNoFile) {
    TempDir dir, elsewhere;
    const std::string url = HttpTestServer::Get().Http("/status/404");
    const std::string reason = DownloadFile(url.c_str(), elsewhere.Path("out").c_str(), 0);
    ASSERT_NE(reason, "");

    const CommandRun run = Orvex("download " + url + " " + dir.Path("out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orvex: " + Trimmed(reason) + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // neither the file nor a partial one
}

TEST(OrvexTransferCommand, ARefusedNameIsExplained) {
    TempDir dir, elsewhere;
    const std::string kinds =
        " (downloads take http://, https://, ftp:// and file:// names, and absolute paths)";
    const std::pair<std::string, std::string> names[] = {
        {"127.0.0.1:8766/x", "127.0.0.1:8766/x: no scheme" + kinds},
        {"localhost:8766/x", "localhost:8766/x: no scheme" + kinds},
        {"data/x.zip", "data/x.zip: no scheme" + kinds},
        {"gopher://h/x", "gopher://h/x: unknown scheme gopher" + kinds},
        {"sftp+x://bob:secret@h/x", "sftp+x://bob@h/x: unknown scheme sftp+x" + kinds},
        {"file://server/x", "file://server/x: a file:// name takes no host but localhost (file:///path)"},
    };
    for (const auto& [name, explanation] : names) {
        const std::string reason = DownloadFile(name.c_str(), elsewhere.Path("out").c_str(), 0);
        ASSERT_NE(reason, "") << name;
        const CommandRun run = Orvex("download '" + name + "' " + dir.Path("out"));
        EXPECT_EQ(run.status, 1) << name;
        // The library's reason, then what is wrong with the name.
        EXPECT_EQ(run.err, "orvex: " + Trimmed(reason) + "\norvex: " + explanation + "\n") << name;
    }
    // A name the library takes gets no second line, whatever becomes of it.
    const CommandRun run = Orvex("download file://" + dir.Path("none") + " " + dir.Path("out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(OrvexTransferCommand, UploadSendsTheFileOrGivesTheReason) {
    TempDir dir;
    FtpTestServer& ftp = FtpTestServer::Get();
    WriteFile(dir.Path("up.bin"), Pattern(70000));
    CommandRun run = Orvex("upload " + ftp.Url("up.bin") + " " + dir.Path("up.bin"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(ftp.Root() + "/up.bin"), Pattern(70000));

    const std::string reason = UploadFile(ftp.Url("none.bin").c_str(), dir.Path("missing").c_str());
    ASSERT_NE(reason, "");
    run = Orvex("upload " + ftp.Url("none.bin") + " " + dir.Path("missing"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orvex: " + Trimmed(reason) + "\n");
}

TEST(OrvexTransferCommand, LibraryTextsPrintAsLinesOfTheirOwn) {
    TempDir dir;
    const std::string missing = HttpTestServer::Get().Http("/status/404");
    // Texts that end in "!\t", hold CR LF, or both.
    for (const std::string& arguments :
         {"download " + missing + " " + dir.Path("out"),
          "download file://" + dir.Path("none") + " " + dir.Path("out"), "get " + missing,
          "soap " + missing + " --method M",
          "soap '" + HttpTestServer::Get().Http("/status/200?ct=text/xml&body=%3Cx/%3E") + "' --method M"}) {
        const CommandRun run = Orvex(arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        ASSERT_FALSE(run.err.empty()) << arguments;
        EXPECT_EQ(run.err.back(), '\n') << arguments;
        size_t start = 0;
        for (size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = run.err.substr(start, end - start);
            EXPECT_EQ(line.rfind("orvex: ", 0), 0u) << arguments << "\n" << run.err;
            EXPECT_EQ(line.find_first_of("\t\r"), std::string::npos) << arguments << "\n" << run.err;
        }
    }
}

TEST(OrvexTransferCommand, UploadRefusesANameThatIsNoFtpName) {
    TempDir dir;
    WriteFile(dir.Path("up.bin"), "x");
    // At once, before any connection: an HTTP port would hold an FTP login until it times out.
    const std::pair<std::string, std::string> names[] = {
        {HttpTestServer::Get().Http("/x"), HttpTestServer::Get().Http("/x")},
        {"HTTPS://bob:secret@127.0.0.1/x", "HTTPS://bob@127.0.0.1/x"},
        {"127.0.0.1/x", "127.0.0.1/x"},
        {"ftp:/x", "ftp:/x"},
        {dir.Path("copy"), dir.Path("copy")},
    };
    for (const auto& [name, shown] : names) {
        const CommandRun run = Orvex("upload '" + name + "' " + dir.Path("up.bin"));
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.err, "orvex: not an FTP name (ftp://[user[:password]@]host[:port]/path): " + shown +
                               " (see 'orvex upload --help')\n")
            << name;
    }
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"up.bin"});
}

TEST(OrvexTransferCommand, ProgressBarOnATerminal) {
    if (access("/usr/bin/script", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/script (util-linux) to give a terminal";
    TempDir dir;
    WriteFile(dir.Path("up.bin"), Pattern(5000));
    const std::string downloads =
        "download " + HttpTestServer::Get().Http("/bytes/5000") + " " + dir.Path("out");
    const std::string uploads = "upload " + FtpTestServer::Get().Url("bar.bin") + " " + dir.Path("up.bin");
    for (const std::string& arguments : {downloads, uploads}) {
        // script runs the command on a pseudo-terminal and copies what it shows.
        const CommandRun run =
            Shell("/usr/bin/script -qec '" + std::string(ORVEX_CLI_PATH) + " " + arguments + "' /dev/null");
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.out;
        // Drawn in place (a slow start may draw a line before it), the
        // finished bar in full, then a newline for the prompt.
        EXPECT_NE(run.out.find("\r100% [########################] "), std::string::npos) << run.out;
        EXPECT_EQ(run.out.back(), '\n') << run.out;
        EXPECT_NE(run.out.find("4.9 KiB of 4.9 KiB"), std::string::npos) << run.out;
    }
}

}  // namespace
