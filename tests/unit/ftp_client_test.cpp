// The FTP client against a real FTP server on loopback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp_local_files.h"
#include "ftp_server_process.h"
#include "net/ftp_client.h"

namespace {

using quillora::net::FtpClient;
using quillora::net::FtpOptions;
using quillora::testing::binaryContent;
using quillora::testing::FtpServerOptions;
using quillora::testing::FtpServerProcess;
using quillora::testing::LocalFiles;
using quillora::testing::readWholeFile;
using namespace std::chrono_literals;

// Nothing here waits for silence; the limits only keep a broken run from hanging.
const FtpOptions kOptions{10s, 10s, 100ms};

FtpServerOptions serverOn(int host) {
    FtpServerOptions options;
    options.address = "127.0.0." + std::to_string(host);
    return options;
}

// The client is set up for passive mode without TLS, with the address, port and credentials that
// the running server reports.
void pointAt(FtpClient& client, const FtpServerProcess& server) {
    client.setHost(server.address());
    client.setPort(server.port());
    client.setUserName(server.userName());
    client.setPassword(server.password());
    client.setPassive(true);
    client.setTls(false);
}

// The server records the password as FtpServerProcess::kPasswordMask, so the expected log-in does
// not depend on the real password.
std::vector<std::string> logInCommands(const FtpServerProcess& server) {
    return {"USER " + server.userName(), std::string("PASS ") + FtpServerProcess::kPasswordMask,
            "TYPE I", "SYST", "FEAT"};
}

// Directory iteration order is unspecified. This is harmless here, because every caller compares
// the result with a one-element list.
std::vector<std::string> storedNames(const FtpServerProcess& server) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(server.directory())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

struct UploadCase {
    const char* name;
    int host;
    std::string localName;
    std::size_t size;
    // What the caller hands over around the path, and the remote name as handed over.
    std::string beforePath;
    std::string afterPath;
    std::string remoteName;
    // The name expected on the wire and on disk. In BlanksAndLineBreaksAtTheEnds, "
    // 100042-notes.txt\t\r\n" must arrive as "100042-notes.txt", so blanks and line breaks at both
    // ends are dropped while inner ones stay.
    std::string storedName;
};

// Cases show by name, not as bytes.
void PrintTo(const UploadCase& c, std::ostream* out) {
    *out << c.name;
}

class FtpUploadTest : public ::testing::TestWithParam<UploadCase> {};

TEST_P(FtpUploadTest, StoresTheFileUnderExactlyItsName) {
    const UploadCase& c = GetParam();
    FtpServerProcess server(serverOn(c.host));
    LocalFiles files;
    const std::string content = binaryContent(c.size);
    const std::string path = files.write(c.localName, content).string();
    // Wraps the real path in the case's leading and trailing blanks, so the path gets the same
    // trimming as the remote name.
    const std::string handedOver = c.beforePath + path + c.afterPath;

    FtpClient client(kOptions);
    pointAt(client, server);
    ASSERT_TRUE(client.connect()) << client.lastError();
    EXPECT_TRUE(client.upload(handedOver, c.remoteName)) << client.lastError();
    // The expected commands end with QUIT, so the disconnect has to come before the server's log
    // is read.
    client.disconnect();

    std::vector<std::string> expected = logInCommands(server);
    expected.insert(expected.end(), {"EPSV", "STOR " + c.storedName, "QUIT"});
    EXPECT_EQ(server.commands(), expected);
    EXPECT_EQ(storedNames(server), std::vector<std::string>{c.storedName});
    // Comparing with == keeps a mismatch from printing megabytes of content.
    EXPECT_TRUE(readWholeFile(server.directory() / c.storedName) == content)
        << "the stored bytes differ from the file's";
}

// EmptyFile still expects a STOR and an empty stored file. ManyBlocks is 3 MiB plus 17 bytes, so
// the last block is only partly full.
INSTANTIATE_TEST_SUITE_P(
    RealServer, FtpUploadTest,
    ::testing::Values(
        UploadCase{"Plain", 31, "report.pdf", 300000, "", "", "100042-report.pdf",
                   "100042-report.pdf"},
        UploadCase{"BlanksBetweenWords", 32, "my fax  for today.pdf", 5000, "", "",
                   "100042-my fax  for today.pdf", "100042-my fax  for today.pdf"},
        UploadCase{"LettersBeyondAscii", 33, "Résumé – Straße 日本.pdf", 5000, "", "",
                   "100042-Résumé – Straße 日本.pdf", "100042-Résumé – Straße 日本.pdf"},
        UploadCase{"BlanksAndLineBreaksAtTheEnds", 34, "notes.txt", 5000, " \t", "\r\n ",
                   " 100042-notes.txt\t\r\n", "100042-notes.txt"},
        UploadCase{"EmptyFile", 35, "empty.txt", 0, "", "", "100042-empty.txt", "100042-empty.txt"},
        UploadCase{"ManyBlocks", 36, "scan.tiff", 3 * 1024 * 1024 + 17, "", "", "100042-scan.tiff",
                   "100042-scan.tiff"}),
    [](const auto& info) { return std::string(info.param.name); });

// The server log shows only the mask, so the check that the password stays hidden falls on
// lastError. After the refused PASS, only QUIT follows, with no TYPE.
TEST(FtpLogIn, AWrongPasswordFailsTheConnectWithoutShowingIt) {
    FtpServerProcess server(serverOn(37));
    const std::string wrongPassword = "not-the-Secret-7f3e";
    FtpClient client(kOptions);
    pointAt(client, server);
    client.setPassword(wrongPassword);

    EXPECT_FALSE(client.connect());
    EXPECT_FALSE(client.lastError().empty());
    EXPECT_EQ(client.lastError().find(wrongPassword), std::string::npos) << client.lastError();
    const std::vector<std::string> expected = {
        "USER " + server.userName(), std::string("PASS ") + FtpServerProcess::kPasswordMask,
        "QUIT"};
    EXPECT_EQ(server.commands(), expected);
}

TEST(FtpUploadOfWhatIsNoFile, FailsBeforeAnythingIsSentForIt) {
    FtpServerProcess server(serverOn(38));
    LocalFiles files;
    // A folder with a file's extension, so the name alone cannot tell it apart from a file.
    std::filesystem::create_directory(files.folder() / "a folder.pdf");
    const std::string readable = files.write("report.pdf", binaryContent(1000)).string();
    // The last case becomes an empty path once its blank and line break are trimmed.
    const std::pair<const char*, std::string> cases[] = {
        {"missing file", (files.folder() / "gone.pdf").string()},
        {"folder", (files.folder() / "a folder.pdf").string()},
        {"device", "/dev/null"},
        {"empty path", " \n"},
    };

    FtpClient client(kOptions);
    pointAt(client, server);
    ASSERT_TRUE(client.connect()) << client.lastError();
    for (const auto& [what, path] : cases) {
        EXPECT_FALSE(client.upload(path, "100042-report.pdf")) << what;
        EXPECT_FALSE(client.lastError().empty()) << what;
    }
    // The connection is still good for a file that can be sent.
    EXPECT_TRUE(client.upload(readable, "100042-report.pdf")) << client.lastError();
    client.disconnect();

    // No failed case sends anything: the only EPSV and STOR come from the final readable file, and
    // it is the only thing stored.
    std::vector<std::string> expected = logInCommands(server);
    expected.insert(expected.end(), {"EPSV", "STOR 100042-report.pdf", "QUIT"});
    EXPECT_EQ(server.commands(), expected);
    EXPECT_EQ(storedNames(server), std::vector<std::string>{"100042-report.pdf"});
}

}  // namespace
