// The FTP client against a peer that misbehaves on demand.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ftp_local_files.h"
#include "ftp_loopback.h"
#include "ftp_scripted_peer.h"
#include "ftp_scripted_upload.h"
#include "net/ftp_client.h"
#include "net/socket_dial.h"

namespace {

using quillora::net::Endpoint;
using quillora::net::FtpClient;
using quillora::net::FtpOptions;
using quillora::testing::binaryContent;
using quillora::testing::ClosedPort;
using quillora::testing::FtpPeerScript;
using quillora::testing::LocalFiles;
using quillora::testing::PacedReply;
using quillora::testing::ScriptedFtpPeer;
using quillora::testing::uploadToPeer;
using namespace std::chrono_literals;

constexpr const char* kUserName = quillora::testing::kPeerUserName;
constexpr const char* kPassword = quillora::testing::kPeerPassword;
constexpr const char* kRemoteName = quillora::testing::kPeerRemoteName;

// Cases that wait for silence shorten it; the others never wait for it, and their
// limit only keeps a broken run from hanging.
const FtpOptions kPatient{10s, 10s, 100ms};
const FtpOptions kImpatient{10s, 300ms, 100ms};
// A connect that waited for an address that drops attempts until it gave up would fail.
const FtpOptions kShortConnect{3s, 10s, 100ms};
// Silence is timed per read: a reply whose lines keep coming stays within it however
// long it takes as a whole.
const FtpOptions kShortSilence{10s, 500ms, 100ms};

using Commands = std::vector<std::string>;

Commands operator+(Commands head, const Commands& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Commands kLogIn = {std::string("USER ") + kUserName, std::string("PASS ") + kPassword,
                         "TYPE I", "SYST", "FEAT"};
const Commands kStore = {std::string("STOR ") + kRemoteName};
const std::string kFeaturesWithoutEpsvOrUtf8 = "211-Features:\r\n MDTM\r\n SIZE\r\n211 End";

struct PeerCase {
    const char* name;
    int host;  // the peer listens on 127.0.0.host
    std::function<void(FtpPeerScript&)> script;
    Commands commands;  // everything the peer received, in order
    bool connects = true;
    bool uploads = true;
    int connections = 1;
    std::size_t fileSize = 100000;
    FtpOptions options = kPatient;
    std::function<void(FtpClient&)> setUp = nullptr;
    // An address of 127.0.1.host that stands before the peer's among those of the name
    // the client is given.
    std::optional<ClosedPort::Kind> addressAhead{};
};

// Cases show by name, not as bytes.
void PrintTo(const PeerCase& c, std::ostream* out) {
    *out << c.name;
}

class FtpPeerTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(FtpPeerTest, SendsWhatTheExchangeCallsFor) {
    const PeerCase& c = GetParam();
    FtpPeerScript script;
    script.address = "127.0.0." + std::to_string(c.host);
    c.script(script);
    ScriptedFtpPeer peer(script);
    LocalFiles files;
    const std::string content = binaryContent(c.fileSize);
    const std::string path = files.write("report.pdf", content).string();

    FtpOptions options = c.options;
    std::function<void(FtpClient&)> setUp = c.setUp;
    std::optional<ClosedPort> ahead;
    if (c.addressAhead) {
        const std::string aheadAddress = "127.0.1." + std::to_string(c.host);
        ahead.emplace(*c.addressAhead, aheadAddress, peer.port());
        options.resolver = [aheadAddress, peerAddress = peer.address()](const std::string&,
                                                                        std::uint16_t port) {
            return std::vector<Endpoint>{*Endpoint::fromAddress(aheadAddress, port),
                                         *Endpoint::fromAddress(peerAddress, port)};
        };
        setUp = [](FtpClient& client) { client.setHost("upload.example"); };
    }

    const auto [connected, uploaded, lastError] = uploadToPeer(peer, options, path, setUp);
    EXPECT_EQ(connected, c.connects) << lastError;
    if (connected) {
        EXPECT_EQ(uploaded, c.uploads) << lastError;
    }

    ASSERT_TRUE(peer.waitForSessionsToEnd());
    EXPECT_EQ(peer.commands(), c.commands);
    EXPECT_EQ(peer.connections(), c.connections);
    if (uploaded) {
        EXPECT_TRUE(peer.storedFiles()[kRemoteName] == content) << "the stored bytes differ";
    } else {
        EXPECT_FALSE(lastError.empty());
    }
    EXPECT_EQ(lastError.find(kPassword), std::string::npos) << lastError;
}

const auto kAsScripted = [](FtpPeerScript&) {};

std::string preliminaryReplies(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "120 In a moment\r\n";
    }
    return lines;
}

// "220-Welcome", empty lines, "220 Ready": a reply of the largest size allowed.
PacedReply greetingOfEmptyLines() {
    const std::string first = "220-Welcome";
    const std::string last = "220 Ready";
    PacedReply greeting{{first}, "", 0ms, "\n"};
    const std::size_t emptyLines = FtpOptions().maxReplySize - first.size() - last.size() - 2;
    greeting.lines.resize(1 + emptyLines);
    greeting.lines.push_back(last);
    return greeting;
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedPeer, FtpPeerTest,
    ::testing::Values(
        PeerCase{"EpsvWhereOffered", 101, kAsScripted, kLogIn + Commands{"EPSV"} + kStore +
                                                           Commands{"QUIT"}},
        PeerCase{"PasvWhenEpsvIsRefused", 102,
                 [](FtpPeerScript& s) { s.replies["EPSV"] = "500 EPSV not understood"; },
                 kLogIn + Commands{"EPSV", "PASV"} + kStore + Commands{"QUIT"}},
        PeerCase{"PasvWhenEpsvIsNotOffered", 103,
                 [](FtpPeerScript& s) { s.replies["FEAT"] = kFeaturesWithoutEpsvOrUtf8; },
                 kLogIn + Commands{"PASV"} + kStore + Commands{"QUIT"}},
        PeerCase{"FeatRefused", 104,
                 [](FtpPeerScript& s) { s.replies["FEAT"] = "500 FEAT not understood"; },
                 kLogIn + Commands{"PASV"} + kStore + Commands{"QUIT"}},
        PeerCase{"SystRefused", 105,
                 [](FtpPeerScript& s) { s.replies["SYST"] = "502 Command not implemented"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}},
        // The data connection goes to the server logged in to, not where a reply points.
        PeerCase{"PasvNamingAnotherHost", 106,
                 [](FtpPeerScript& s) {
                     s.replies["FEAT"] = kFeaturesWithoutEpsvOrUtf8;
                     s.pasvReplyAddress = "192.0.2.1";
                 },
                 kLogIn + Commands{"PASV"} + kStore + Commands{"QUIT"}},
        PeerCase{"MultiLineReplies", 107,
                 [](FtpPeerScript& s) {
                     s.greeting = "220-Welcome\r\n230 not yet\r\n220-still not\r\n220 Ready";
                     s.replies["USER"] = "331-Password\r\n331 required";
                     s.replies["PASS"] = "230-Logged in\r\n 220 fine\r\n230 Go ahead";
                 },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}},
        PeerCase{"TrickledFeatureList", 127,
                 [](FtpPeerScript& s) {
                     PacedReply features{{"211-Features:"}, "", 50ms};
                     for (int line = 0; line < 16; ++line) {
                         features.lines.push_back(" MDTM");
                     }
                     features.lines.insert(features.lines.end(), {" EPSV", "211 End"});
                     s.pacedReplies["FEAT"] = features;
                 },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, true, 1, 100000,
                 kShortSilence},
        // A greeting as long as a reply may be, in as many lines as fit, each line in a
        // write of its own: it ends at its last line, however many came before.
        PeerCase{"GreetingOfAsManyLinesAsFit", 129,
                 [](FtpPeerScript& s) { s.pacedGreeting = greetingOfEmptyLines(); },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}},
        // As many preliminary replies as a command may draw, by default.
        PeerCase{"EightPreliminaryReplies", 128,
                 [](FtpPeerScript& s) { s.greeting = preliminaryReplies(8) + "220 Ready"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}},
        PeerCase{"PreliminaryGreeting", 108,
                 [](FtpPeerScript& s) { s.greeting = "120 In a moment\r\n220 Ready"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}},
        PeerCase{"UserAloneLogsIn", 109,
                 [](FtpPeerScript& s) { s.replies["USER"] = "230 Logged in"; },
                 Commands{std::string("USER ") + kUserName, "TYPE I", "SYST", "FEAT", "EPSV"} +
                     kStore + Commands{"QUIT"}},
        PeerCase{"StorRefused", 110,
                 [](FtpPeerScript& s) { s.replies["STOR"] = "553 Not allowed"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, false},
        PeerCase{"TransferRefused", 111,
                 [](FtpPeerScript& s) { s.transferReply = "451 Disk full"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, false},
        // Below 400 a reply counts as success, from 400 on as failure.
        PeerCase{"TransferAnsweredWith399", 132,
                 [](FtpPeerScript& s) { s.transferReply = "399 Stored, oddly said"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}},
        PeerCase{"TransferAnsweredWith400", 133,
                 [](FtpPeerScript& s) { s.transferReply = "400 Not stored"; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, false},
        // A server that reads slowly through a small window takes a block in parts: every
        // part must go, in order, and nothing twice.
        PeerCase{"SlowReaderOfAFewMiB", 134,
                 [](FtpPeerScript& s) { s.dataHandling = FtpPeerScript::DataHandling::slowRead; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, true, 1,
                 4 * 1024 * 1024 + 17},
        PeerCase{"DataConnectionBreaks", 112,
                 [](FtpPeerScript& s) { s.breakDataAfter = 64 * 1024; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, false, 1,
                 8 * 1024 * 1024},
        PeerCase{"DataConnectionStalls", 113, [](FtpPeerScript& s) { s.dataHandling = FtpPeerScript::DataHandling::stall; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, false, 1,
                 16 * 1024 * 1024, kImpatient},
        PeerCase{"NoPassivePortAtAll", 114,
                 [](FtpPeerScript& s) {
                     s.replies["EPSV"] = "500 EPSV not understood";
                     s.replies["PASV"] = "500 PASV not understood";
                 },
                 kLogIn + Commands{"EPSV", "PASV", "QUIT"}, true, false},
        // A step that meets silence fails, and the connection is given up.
        PeerCase{"SilentGreeting", 115, [](FtpPeerScript& s) { s.greeting = ""; }, Commands{},
                 false, false, 1, 100000, kImpatient},
        PeerCase{"SilentAfterLogIn", 116, [](FtpPeerScript& s) { s.replies["TYPE"] = ""; },
                 Commands{std::string("USER ") + kUserName, std::string("PASS ") + kPassword,
                          "TYPE I"},
                 false, false, 1, 100000, kImpatient},
        PeerCase{"SilentAfterTheTransfer", 117,
                 [](FtpPeerScript& s) { s.transferReply = ""; },
                 kLogIn + Commands{"EPSV"} + kStore, true, false, 1, 100000, kImpatient},
        // A connection lost before any greeting is tried once more, and only once.
        PeerCase{"FirstConnectionDropped", 118,
                 [](FtpPeerScript& s) { s.dropConnectionsBeforeGreeting = 1; },
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, true, 2},
        // A name may lead to several addresses. One that drops connection attempts without
        // a word does not hold the connect, as the next is tried beside it after a moment;
        // one that refuses does not end it.
        PeerCase{"FirstAddressDropsAttempts", 130, kAsScripted,
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, true, 1, 100000,
                 kShortConnect, nullptr, ClosedPort::Kind::dropsAttempts},
        PeerCase{"FirstAddressRefuses", 131, kAsScripted,
                 kLogIn + Commands{"EPSV"} + kStore + Commands{"QUIT"}, true, true, 1, 100000,
                 kShortConnect, nullptr, ClosedPort::Kind::refuses},
        PeerCase{"EveryConnectionDropped", 119,
                 [](FtpPeerScript& s) { s.dropConnectionsBeforeGreeting = 3; }, Commands{},
                 false, false, 2},
        PeerCase{"GreetingRefused", 120,
                 [](FtpPeerScript& s) { s.greeting = "421 Too many users"; }, Commands{},
                 false, false, 1},
        // A refused log-in says goodbye.
        PeerCase{"UserRefused", 121,
                 [](FtpPeerScript& s) { s.replies["USER"] = "530 Not allowed"; },
                 Commands{std::string("USER ") + kUserName, "QUIT"}, false, false},
        PeerCase{"PasswordRefusedAndEchoed", 122,
                 [](FtpPeerScript& s) {
                     s.replies["PASS"] = std::string("530 Password ") + kPassword + " is wrong";
                 },
                 Commands{std::string("USER ") + kUserName, std::string("PASS ") + kPassword,
                          "QUIT"},
                 false, false},
        PeerCase{"BinaryTypeRefused", 123,
                 [](FtpPeerScript& s) { s.replies["TYPE"] = "504 Type not supported"; },
                 Commands{std::string("USER ") + kUserName, std::string("PASS ") + kPassword,
                          "TYPE I", "QUIT"},
                 false, false},
        // Asked for what this client does not speak, it fails before connecting.
        PeerCase{"TlsAskedFor", 124, kAsScripted, Commands{}, false, false, 0, 100000,
                 kPatient, [](FtpClient& client) { client.setTls(true); }},
        PeerCase{"ActiveModeAskedFor", 125, kAsScripted, Commands{}, false, false, 0, 100000,
                 kPatient, [](FtpClient& client) { client.setPassive(false); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FtpClientAlone, UploadNeedsAConnectedClient) {
    LocalFiles files;
    const std::string path = files.write("report.pdf", binaryContent(10)).string();
    FtpClient client(kPatient);
    EXPECT_FALSE(client.upload(path, kRemoteName));
    EXPECT_FALSE(client.lastError().empty());
}

// Looking the name up again at once would find what the first look-up found.
TEST(FtpClientAlone, ANameWithoutAddressesFailsTheConnectWithoutASecondTry) {
    int lookUps = 0;
    FtpOptions options = kPatient;
    options.resolver = [&lookUps](const std::string&, std::uint16_t) {
        ++lookUps;
        return std::variant<std::vector<Endpoint>, std::string>("Name or service not known");
    };
    FtpClient client(options);
    client.setHost("upload.invalid");
    EXPECT_FALSE(client.connect());
    EXPECT_EQ(lookUps, 1);
    EXPECT_NE(client.lastError().find("cannot look up upload.invalid"), std::string::npos)
        << client.lastError();
}

TEST(FtpClientAlone, ARefusedConnectionFailsTheConnect) {
    const ClosedPort refusing(ClosedPort::Kind::refuses, "127.0.0.126");

    FtpClient client(kPatient);
    client.setHost("127.0.0.126");
    client.setPort(refusing.port());
    EXPECT_FALSE(client.connect());
    EXPECT_NE(client.lastError().find("refused"), std::string::npos) << client.lastError();
}

}  // namespace
