// A NULL text argument is the empty text unless orvex.h says otherwise at
// the function: each family's calls with NULL do what the same calls with ""
// do. (The record-set and XML families hold to it in their own suites.)
#include <orvex.h>

#include "common/test_support.h"
#include "http/http_test_server.h"
#include "http/http_test_util.h"
#include "transfer/ftp_test_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing_support::FtpTestServer;
using testing_support::HttpHandle;
using testing_support::HttpTestServer;
using testing_support::Response;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The envelope and the read that a message gives after `step`, taken with `text` for its text arguments.
std::string MessageAfter(const std::function<void(SOAP_HANDLE, const char*)>& step, const char* text) {
    SOAP_HANDLE message = SOAP_new("dotnet", "Get");
    step(message, text);
    std::string outcome = SOAP_GetSoap(message);
    outcome += "|";
    outcome += std::to_string(SRS_ColCount(SOAP_GetSRS(message))) + " " + SOAP_GetLastError(message);
    SOAP_delete(message);
    return outcome;
}

}  // namespace

TEST(NullArguments, SoapTakesNullAsTheEmptyText) {
    const struct {
        const char* call;
        std::function<void(SOAP_HANDLE, const char*)> step;
    } cases[] = {
        {"SOAP_SetEncoding", [](SOAP_HANDLE m, const char* t) { SOAP_SetEncoding(m, t); }},
        {"SOAP_SetTargetObjectURI", [](SOAP_HANDLE m, const char* t) { SOAP_SetTargetObjectURI(m, t); }},
        {"SOAP_SetNameSpace", [](SOAP_HANDLE m, const char* t) { SOAP_SetNameSpace(m, t); }},
        {"SOAP_AddElement name", [](SOAP_HANDLE m, const char* t) { SOAP_AddElement(m, t, "string", "v"); }},
        {"SOAP_AddElement type", [](SOAP_HANDLE m, const char* t) { SOAP_AddElement(m, "P", t, "<v/>"); }},
        {"SOAP_AddElement value", [](SOAP_HANDLE m, const char* t) { SOAP_AddElement(m, "P", "int", t); }},
        {"SOAP_AddNodes", [](SOAP_HANDLE m, const char* t) { SOAP_AddNodes(m, t, nullptr); }},
        {"SOAP_SetSoap", [](SOAP_HANDLE m, const char* t) { SOAP_SetSoap(m, t); }},
        {"SOAP_AddHeader", [](SOAP_HANDLE m, const char* t) { SOAP_AddHeader(m, t); }},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageAfter(c.step, nullptr), MessageAfter(c.step, "")) << c.call;

    SOAP_HANDLE bare = SOAP_new(nullptr, nullptr);
    SOAP_HANDLE empty = SOAP_new("", "");
    const std::string bareEnvelope = SOAP_GetSoap(bare);
    EXPECT_EQ(bareEnvelope, SOAP_GetSoap(empty));
    SOAP_delete(bare);
    SOAP_delete(empty);
}

TEST(NullArguments, ANullTokenPasswordIsTheEmptyOne) {
    // The token's ids and times change with every envelope: its password element is compared.
    std::string passwords[2];
    const char* texts[2] = {nullptr, ""};
    for (int i = 0; i < 2; ++i) {
        SOAP_HANDLE message = SOAP_new("dotnet", "Get");
        ASSERT_EQ(SOAP_SetUsernameToken(message, "u", texts[i], 0, 0), 1);
        const std::string envelope = SOAP_GetSoap(message);
        const size_t start = envelope.find("<wsse:Password");
        passwords[i] = envelope.substr(start, envelope.find("</wsse:Password>") - start);
        SOAP_delete(message);
    }
    EXPECT_EQ(passwords[0].substr(passwords[0].find("Type=")),
              passwords[1].substr(passwords[1].find("Type=")));
    EXPECT_EQ(passwords[0].back(), '>');
}

TEST(NullArguments, ANullRecordSetParameterTravelsAsAnEmptySet) {
    SRS_HANDLE none = SRS_new("Row", "", "");
    const auto withSet = [&](SOAP_HANDLE m, const char*) { SOAP_AddNodes(m, "Rows[]", none); };
    const auto withNull = [](SOAP_HANDLE m, const char*) { SOAP_AddNodes(m, "Rows[]", nullptr); };
    EXPECT_EQ(MessageAfter(withNull, nullptr), MessageAfter(withSet, nullptr));
    SRS_delete(none);
}

TEST(NullArguments, HttpTakesNullAsTheEmptyText) {
    const HttpTestServer& server = HttpTestServer::Get();
    std::string echoed[2];
    std::string failures[2];
    const char* texts[2] = {nullptr, ""};
    for (int i = 0; i < 2; ++i) {
        HttpHandle h;
        HTTP_SetContentType(h, texts[i]);
        HTTP_SetCharset(h, texts[i]);
        ASSERT_EQ(HTTP_Request(h, server.Http("/echo").c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
        echoed[i] = Response(h);
        EXPECT_EQ(HTTP_Request(h, texts[i], nullptr, nullptr), 0);
        failures[i] = HTTP_GetLastError(h);
    }
    EXPECT_NE(echoed[0].find("\r\nContent-Type:; charset=\r\n"), std::string::npos) << echoed[0];
    EXPECT_EQ(echoed[0], echoed[1]);
    EXPECT_EQ(failures[0], failures[1]);
}

// The one place where NULL and "" differ: a NULL user leaves the URL's own credentials in force.
TEST(NullArguments, ANullUserLetsTheUrlsCredentialsServe) {
    const HttpTestServer& server = HttpTestServer::Get();
    const std::string url =
        "http://ann:s3cret@127.0.0.1:" + std::to_string(server.HttpPort()) + "/auth/ann/s3cret";
    HttpHandle h;
    EXPECT_EQ(HTTP_Request(h, url.c_str(), nullptr, nullptr), 1) << HTTP_GetLastError(h);
    EXPECT_EQ(HTTP_Request(h, url.c_str(), "", nullptr), 0);
    EXPECT_STREQ(HTTP_GetLastError(h), "Return Error Code=401(Request error)");
}

TEST(NullArguments, TransfersTakeNullAsTheEmptyText) {
    TempDir dir;
    const std::string source = dir.Path("source.txt");
    WriteFile(source, "bytes");
    const std::string target = dir.Path("target.txt");
    const std::string ftp = FtpTestServer::Get().Url("up.txt");
    const struct {
        const char* call;
        std::function<std::string(const char*)> run;
    } cases[] = {
        {"DownloadFile name", [&](const char* t) { return std::string(DownloadFile(t, target.c_str(), 0)); }},
        {"DownloadFile file", [&](const char* t) { return std::string(DownloadFile(source.c_str(), t, 0)); }},
        {"DownloadFile fresh file",
         [&](const char* t) { return std::string(DownloadFile(source.c_str(), t, 60)); }},
        {"UploadFile name", [&](const char* t) { return std::string(UploadFile(t, source.c_str())); }},
        {"UploadFile file", [&](const char* t) { return std::string(UploadFile(ftp.c_str(), t)); }},
    };
    for (const auto& c : cases) {
        const std::string withNull = c.run(nullptr);
        EXPECT_NE(withNull, "") << c.call;
        EXPECT_EQ(withNull, c.run("")) << c.call;
    }
}
