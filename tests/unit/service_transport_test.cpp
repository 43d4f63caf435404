// The synchronous transport against a loopback web server: the reply, or one log line
// that says what failed without showing the password.

#include "core/service_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/protocol.h"
#include "http_test_options.h"
#include "http_test_server.h"
#include "log_capture.h"

namespace quillora {
namespace {

using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::httpReply;
using testing::HttpTestServer;
using testing::LogCapture;
using testing::shortHttpOptions;

// Builds a Credits request URL carrying the password. When padTo is longer than the URL, a pad key
// of x characters is appended: a 70-character URL with padTo 2001 gets 2001 - 70 - 5 = 1926 x's
// after the five characters of &pad=, ending exactly 2001 long.
std::string creditsURL(const std::string& host, const std::string& password,
                       std::size_t padTo = 0) {
    const std::string values[] = {"ann@example.com", password};
    std::string url = serviceRequestURL(host, ServiceRequest::Credits, values);
    if (url.size() < padTo) {
        url += "&pad=" + std::string(padTo - url.size() - 5, 'x');
    }
    return url;
}

// On success the reply body comes back unchanged and nothing is logged.
TEST(FetchServiceReply, GivesTheReplyAndLogsNothing) {
    HttpTestServer server("127.0.0.11");
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.Credits=4")));
    LogCapture log;

    EXPECT_EQ(fetchServiceReply(creditsURL(server.hostPort(), "pw"), "pw", shortHttpOptions()),
              "OK.Credits=4");
    EXPECT_TRUE(log.lines.empty()) << log.joined();
}

// The answer is built from the request URL so that a redirect can point back at that same URL.
struct FailureCase {
    std::string name;
    // The server's answer to a request for `url`.
    std::function<HttpAnswer(const std::string& url)> answer;
    std::string says;           // a fragment of the log line that tells what failed
    std::size_t urlLength = 0;  // the URL is padded to this length
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchServiceReplyFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FetchServiceReplyFailure, LogsOneLineWithThePasswordMaskedInBothForms) {
    // One password that looks the same encoded, one that does not.
    for (const std::string password : {"hunter2secret", "p&ss w\u00F6rd/%"}) {
        // Each password gets its own server and log capture. The second password differs from its
        // encoded form, so the raw and encoded checks below each catch something the other cannot.
        HttpTestServer server("127.0.0.12");
        const std::string url = creditsURL(server.hostPort(), password, GetParam().urlLength);
        server.answerAnyOther(GetParam().answer(url));
        LogCapture log;

        EXPECT_EQ(fetchServiceReply(url, password, shortHttpOptions()), std::nullopt);

        // Exactly one line is logged per failure; the ASSERT stops this pass before an empty list
        // is indexed.
        ASSERT_EQ(log.lines.size(), 1u) << log.joined();
        const std::string& line = log.lines.front();
        // The line must name the request path, while neither the password nor its percent-encoded
        // form may appear in it.
        EXPECT_NE(line.find("/mobile/getCredits.asp"), std::string::npos) << line;
        EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(encodeQueryValue(password)), std::string::npos) << line;
    }
}

HttpAnswer replyWith(std::string bytes) {
    return HttpAnswer().send(std::move(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FetchServiceReplyFailure,
    ::testing::Values(
        FailureCase{"Unauthorized", [](auto&) { return replyWith(httpReply(401, "no")); }, "401"},
        FailureCase{"ErrorWithoutBody", [](auto&) { return replyWith(httpReply(404, "")); }, "404"},
        FailureCase{"CutShort", [](auto&) { return replyWith("HTTP/1.1 200 OK\r\n").close(); },
                    "closed"},
        FailureCase{"TooLong", [](auto&) { return replyWith(httpReply(200, "OK.")); }, "2000",
                    2001},
        FailureCase{"NinthRedirectCarriesThePassword",
                    [](const std::string& url) {
                        // Every request is redirected to the same URL, password in its query, so
                        // the client stops at its redirect limit, and the line reporting that must
                        // still mask the password.
                        return replyWith(httpReply(302, "", "Location: " + url + "\r\n"));
                    },
                    "redirects"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The server holds connections for 500 ms against a 200 ms connect time-out. Without an override
// the fetch fails and logs one line; an override of 3000 s lets the held connection through with
// nothing logged.
TEST(FetchServiceReply, AConnectTimeoutInSecondsOverridesTheDefault) {
    // The held connection gets through at the client's first retry, about a second in:
    // after the options' connect time-out, well within the override.
    const std::vector<std::pair<std::optional<std::chrono::seconds>, bool>> cases{
        {std::nullopt, false}, {3000s, true}};
    for (const auto& [override, succeeds] : cases) {
        HttpTestServer server("127.0.0.13");
        server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.FaxInQue=77")));
        net::HttpOptions options = shortHttpOptions();
        options.connectTimeout = 200ms;
        server.holdConnections();
        std::thread release([&] {
            std::this_thread::sleep_for(500ms);
            server.releaseConnections();
        });
        LogCapture log;

        const auto reply = fetchServiceReply(server.url("/mobile/sendFax.asp?Ver=1.0b"), "",
                                             withConnectTimeout(options, override));
        // Joined before the checks so the release thread never outlives the server it releases at
        // the end of the iteration.
        release.join();

        EXPECT_EQ(reply.has_value(), succeeds) << log.joined();
        EXPECT_EQ(log.lines.size(), succeeds ? 0u : 1u) << log.joined();
    }
}

}  // namespace
}  // namespace quillora
