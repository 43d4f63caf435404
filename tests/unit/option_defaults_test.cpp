// The defaults of the clients' options are figures users depend on: the time-outs the
// upload server and the service are promised, and the bounds against peers that never
// stop talking. A default changed by mistake fails here.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/ftp_client.h"
#include "net/http_client.h"

namespace {

using quillora::net::FtpOptions;
using quillora::net::HttpOptions;
using namespace std::chrono_literals;

// One row holds the option's name, which also names the test, the default read from a
// default-constructed options object, and the figure that default must equal. A single 64-bit type
// lets millisecond durations, counts, byte sizes and flags share one comparison.
struct DefaultCase {
    const char* option;
    std::int64_t value;
    std::int64_t expected;
};

// Lets gtest print a row by its option name instead of its raw bytes.
void PrintTo(const DefaultCase& c, std::ostream* out) {
    *out << c.option;
}

// A coarser duration converts to milliseconds implicitly and without loss, so 10s arrives as
// 10000.
std::int64_t inMilliseconds(std::chrono::milliseconds duration) {
    return duration.count();
}

// Reads each default once from freshly constructed FtpOptions and HttpOptions. The resolver is
// checked as unset, since false gives 0, and the extra certificates as an empty list.
std::vector<DefaultCase> defaultCases() {
    const FtpOptions ftp;
    const HttpOptions http;
    return {
        {"HttpConnectTimeout", inMilliseconds(http.connectTimeout), inMilliseconds(10s)},
        {"HttpDataTimeout", inMilliseconds(http.dataTimeout), inMilliseconds(20s)},
        {"HttpUnframedBodySilence", inMilliseconds(http.unframedBodySilence), inMilliseconds(20s)},
        {"HttpUnframedErrorBodySilence", inMilliseconds(http.unframedErrorBodySilence),
         inMilliseconds(3s)},
        {"HttpMaxRedirects", http.maxRedirects, 8},
        {"HttpMaxUrlLength", static_cast<std::int64_t>(http.maxUrlLength), 2000},
        {"HttpMaxBodyBytes", static_cast<std::int64_t>(http.maxBodyBytes), 256 * 1024 * 1024},
        {"HttpMaxInterimReplies", http.maxInterimReplies, 8},
        {"HttpMaxHeadDuration", inMilliseconds(http.maxHeadDuration), inMilliseconds(120s)},
        {"HttpMinBodyBytesPerSecond", static_cast<std::int64_t>(http.minBodyBytesPerSecond),
         1024},
        {"HttpBodyRateWindow", inMilliseconds(http.bodyRateWindow), inMilliseconds(30s)},
        {"HttpUsesTheSystemsResolver", static_cast<std::int64_t>(bool(http.resolver)), 0},
        {"HttpTrustsOnlyTheSystemStore",
         static_cast<std::int64_t>(http.extraTrustedCertificates.size()), 0},
        {"FtpConnectTimeout", inMilliseconds(ftp.connectTimeout), inMilliseconds(60s)},
        {"FtpReplyTimeout", inMilliseconds(ftp.replyTimeout), inMilliseconds(60s)},
        {"FtpReconnectDelay", inMilliseconds(ftp.reconnectDelay), inMilliseconds(500ms)},
        {"FtpMaxPreliminaryReplies", ftp.maxPreliminaryReplies, 8},
        {"FtpMaxReplyDuration", inMilliseconds(ftp.maxReplyDuration), inMilliseconds(120s)},
        {"FtpMaxReplySize", static_cast<std::int64_t>(ftp.maxReplySize), 64 * 1024},
    };
}

class OptionDefaultTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(OptionDefaultTest, IsTheAgreedFigure) {
    EXPECT_EQ(GetParam().value, GetParam().expected);
}

// Each option string becomes its test's name, so every entry needs a distinct name made of
// identifier characters.
INSTANTIATE_TEST_SUITE_P(Options, OptionDefaultTest, ::testing::ValuesIn(defaultCases()),
                         [](const auto& info) { return std::string(info.param.option); });

}  // namespace
