// The FTP client against a peer that tries to hold it or to fool it: every such step must
// fail, within the bounds the options set, and say why.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ftp_local_files.h"
#include "ftp_scripted_peer.h"
#include "ftp_scripted_upload.h"
#include "net/ftp_client.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLORA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORA_UNDER_ASAN 1
#endif
#endif

namespace {

using quillora::net::FtpOptions;
using quillora::testing::binaryContent;
using quillora::testing::FtpPeerScript;
using quillora::testing::kPeerPassword;
using quillora::testing::LocalFiles;
using quillora::testing::PacedReply;
using quillora::testing::ScriptedFtpPeer;
using quillora::testing::UploadOutcome;
using quillora::testing::uploadToPeer;
using namespace std::chrono_literals;

// AddressSanitizer reserves terabytes of address space up front and cannot run under
// RLIMIT_AS: there the bounds are still checked, without the proof of the memory.
#ifdef QUILLORA_UNDER_ASAN
constexpr bool kCanLimitAddressSpace = false;
#else
constexpr bool kCanLimitAddressSpace = true;
#endif

// The silence limit stays long: these peers never fall silent, and a case that ended by
// silence instead of by its bound would show in its last error.
FtpOptions hostileOptions() {
    FtpOptions options;
    options.connectTimeout = 10s;
    options.replyTimeout = 10s;
    options.reconnectDelay = 100ms;
    options.maxReplyDuration = 1s;
    return options;
}

enum class Fails { connect, upload };

struct HostileCase {
    std::string name;
    int host;  // the peer listens on 127.0.0.host
    std::function<void(FtpPeerScript&)> script;
    Fails fails;
    // What the last error must say.
    const char* gist;
    // Run the client in a child process that has little memory to spare.
    bool underMemoryLimit = false;
    std::size_t fileSize = 100000;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// What the process has mapped now, in bytes.
std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs `run` in a forked child whose address space may grow by `headroom` only: a client
// that buffered what the peer sends without limit would fail there for want of memory.
UploadOutcome runWithHeadroom(std::size_t headroom, const std::function<UploadOutcome()>& run) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const rlimit limit{addressSpaceInUse() + headroom, RLIM_INFINITY};
        int status = ::setrlimit(RLIMIT_AS, &limit) == 0 ? 0 : 2;
        if (status == 0) {
            const UploadOutcome outcome = run();
            const std::string report = std::string(outcome.connected ? "1" : "0") +
                                       (outcome.uploaded ? "1" : "0") + outcome.lastError;
            if (::write(pipeEnds[1], report.data(), report.size()) !=
                static_cast<ssize_t>(report.size())) {
                status = 3;
            }
        }
        // Nothing of the parent's (the peer's thread, the test framework) runs down here.
        ::_exit(status);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with status " << status;
    if (report.size() < 2) {
        ADD_FAILURE() << "the child reported nothing";
        return {};
    }
    return {report[0] == '1', report[1] == '1', report.substr(2)};
}

class FtpHostilePeerTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(FtpHostilePeerTest, FailsTheStepAndSaysWhy) {
    const HostileCase& c = GetParam();
    FtpPeerScript script;
    script.address = "127.0.0." + std::to_string(c.host);
    c.script(script);
    ScriptedFtpPeer peer(script);
    LocalFiles files;
    const std::string path = files.write("report.pdf", binaryContent(c.fileSize)).string();
    const auto run = [&] { return uploadToPeer(peer, hostileOptions(), path); };

    const UploadOutcome outcome = c.underMemoryLimit && kCanLimitAddressSpace
                                      ? runWithHeadroom(64 * 1024 * 1024, run)
                                      : run();

    EXPECT_EQ(outcome.connected, c.fails == Fails::upload) << outcome.lastError;
    EXPECT_FALSE(outcome.uploaded);
    EXPECT_NE(outcome.lastError.find(c.gist), std::string::npos) << outcome.lastError;
    EXPECT_EQ(outcome.lastError.find(kPeerPassword), std::string::npos) << outcome.lastError;
    EXPECT_TRUE(peer.storedFiles().empty());
}

PacedReply endless(std::string first, std::string repeat, std::chrono::milliseconds pause = 0ms) {
    return PacedReply{{std::move(first)}, std::move(repeat), pause};
}

// A server that lets the transfer start, ends the data connection without reading a byte
// and then says the file is stored. Its answer comes a moment later, as it may: by then
// the client has written the file, which its kernel took, and only the data connection's
// end can tell it what became of the bytes.
std::function<void(FtpPeerScript&)> dataEndedUnread(FtpPeerScript::DataHandling handling) {
    return [handling](FtpPeerScript& s) {
        s.dataHandling = handling;
        s.transferReplyDelay = 200ms;
    };
}

// A few KiB, which the kernel takes whole at once, and sizes past what it takes.
std::vector<HostileCase> dataEndedUnreadCases() {
    using Handling = FtpPeerScript::DataHandling;
    std::vector<HostileCase> cases;
    int host = 150;
    for (const auto& [how, handling] :
         {std::pair{"Closed", Handling::closeUnread}, std::pair{"Reset", Handling::resetUnread}}) {
        for (const std::size_t kib : {3, 100, 300}) {
            cases.push_back(
                {std::string("Data") + how + "UnreadFileOf" + std::to_string(kib) + "KiB", host++,
                 dataEndedUnread(handling), Fails::upload, "did not take the whole of", false,
                 kib * 1024});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedPeer, FtpHostilePeerTest,
    ::testing::Values(
        // A server that has not got the file must not be taken to have stored it.
        HostileCase{"StorAnsweredAtOnce", 141,
                    [](FtpPeerScript& s) { s.replies["STOR"] = "226 Transfer complete"; },
                    Fails::upload, "before the file was sent"},
        HostileCase{"TransferEndedBeforeTheData", 142,
                    [](FtpPeerScript& s) {
                        s.replies["STOR"] = "150 Ready\r\n226 Transfer complete";
                        s.transferReply = "";
                    },
                    Fails::upload, "before the file was sent"},
        // Talk that never ends must not hold the client past its bounds, nor fill its
        // memory; on the data connection after the file's end, neither.
        HostileCase{"EndlessTalkOnTheDataConnection", 156,
                    [](FtpPeerScript& s) { s.dataHandling = FtpPeerScript::DataHandling::talk; },
                    Fails::upload, "did not end within", true},
        HostileCase{"EndlessPreliminaryGreeting", 143,
                    [](FtpPeerScript& s) {
                        s.pacedGreeting = endless("120 In a moment", "120 In a moment");
                    },
                    Fails::connect, "preliminary replies"},
        HostileCase{"OnePreliminaryReplyTooMany", 149,
                    [](FtpPeerScript& s) {
                        s.greeting = "";
                        for (int i = 0; i <= hostileOptions().maxPreliminaryReplies; ++i) {
                            s.greeting += "120 In a moment\r\n";
                        }
                        s.greeting += "220 Ready";
                    },
                    Fails::connect, "preliminary replies"},
        HostileCase{"EndlessPreliminaryReplies", 144,
                    [](FtpPeerScript& s) {
                        s.pacedReplies["EPSV"] = endless("150 Working", "150 Still working");
                    },
                    Fails::upload, "preliminary replies"},
        HostileCase{"TrickledMultiLineReply", 145,
                    [](FtpPeerScript& s) {
                        s.pacedGreeting = endless("220-Welcome", " and welcome again", 20ms);
                    },
                    Fails::connect, "did not end within"},
        HostileCase{"EndlessMultiLineReplyAtFullSpeed", 146,
                    [](FtpPeerScript& s) {
                        s.pacedGreeting =
                            endless("220-Welcome", "220-Welcome again, and again, and again");
                    },
                    Fails::connect, "longer than 65536 bytes", true},
        // SYST and FEAT do not decide the connect, but the connection they cost is gone.
        HostileCase{"ConnectionLostOnSyst", 147, [](FtpPeerScript& s) { s.hangUpOn = {"SYST"}; },
                    Fails::upload, "lost during the log-in"},
        HostileCase{"ConnectionLostOnFeat", 148, [](FtpPeerScript& s) { s.hangUpOn = {"FEAT"}; },
                    Fails::upload, "lost during the log-in"}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(DataEndedUnread, FtpHostilePeerTest,
                         ::testing::ValuesIn(dataEndedUnreadCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
