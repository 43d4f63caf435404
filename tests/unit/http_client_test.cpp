// The HTTP client against a real server on loopback that records what arrives and
// plays scripted answers byte for byte.

#include "net/http_client.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http_test_options.h"
#include "http_test_server.h"
#include "version.h"

namespace quillora::net {
namespace {

using namespace std::chrono_literals;
using testing::chunkedBody;
using testing::gzipped;
using testing::HttpAnswer;
using testing::httpHead;
using testing::httpReply;
using testing::HttpTestServer;
using testing::shortHttpOptions;

// Short options with only the idle limit between received bytes changed. The Silent rows pause for
// 1000 ms against a limit of 300 ms, and SlowButNeverSilentLongEnough pauses for 200 ms against
// 1500 ms.
HttpOptions withDataTimeout(std::chrono::milliseconds timeout) {
    HttpOptions options = shortHttpOptions();
    options.dataTimeout = timeout;
    return options;
}

// Sets two separate quiet periods that end a body with neither a length nor chunking: one for
// success statuses and one for error statuses. In UnframedGapShorterThanItsSilence the status is
// 200, so the 700 ms gap counts against the 5 s body silence and both parts arrive, even though
// the 200 ms error silence would have cut it.
HttpOptions withSilences(std::chrono::milliseconds body, std::chrono::milliseconds errorBody) {
    HttpOptions options = shortHttpOptions();
    options.unframedBodySilence = body;
    options.unframedErrorBodySilence = errorBody;
    return options;
}

// The request the client must send for `target` to `hostLine`, written out by hand.
std::string expectedRequest(const std::string& target, const std::string& hostLine) {
    // The exact bytes of the request, headers in order and ending with an empty line. It is
    // compared for equality, so any extra, missing or reordered header, or a Cookie line, fails
    // the test.
    return "GET " + target +
           " HTTP/1.1\r\n"
           "Accept: */*\r\n"
           "Accept-Encoding: gzip\r\n"
           "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
           "Accept-Language: en-us,en;q=0.5\r\n"
           "User-Agent: Quillora/" QUILLORA_VERSION
           "\r\n"
           "Host: " +
           hostLine +
           "\r\n"
           "Connection: Keep-Alive\r\n"
           "\r\n";
}

// A port on which nothing listens: bound and released again.
unsigned short closedPort(const std::string& address) {
    // Binding to port 0 lets the system choose a free port. The acceptor is closed when this
    // function returns, so a later connect to that port is refused.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address(address), 0});
    return acceptor.local_endpoint().port();
}

// --- What comes back --------------------------------------------------------------------

struct ReplyCase {
    // The row name is used as the test name, so it may contain only letters, digits and
    // underscores.
    std::string name;
    HttpAnswer answer;
    std::optional<std::string> text;  // nothing: the GET fails
    // Most rows use the short defaults; timing rows replace them.
    HttpOptions options = shortHttpOptions();
};

// Test names say enough; the default printer would dump the bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class WhatComesBack : public ::testing::TestWithParam<ReplyCase> {};

// Every row uses a fresh server, and the URL carries a query to show it does not disturb the
// result.
TEST_P(WhatComesBack, GivesTextOrFails) {
    const ReplyCase& c = GetParam();
    HttpTestServer server("127.0.0.2");
    server.answerPath("/mobile/getCredits.asp", c.answer);
    // A status that must not be followed points here, to show that it was not.
    server.answerPath("/elsewhere", HttpAnswer().send(httpReply(200, "followed")));

    HttpClient client(c.options);
    const std::optional<std::string> text =
        client.get(server.url("/mobile/getCredits.asp?Ver=1.0b"));

    // The body text, or nothing when the GET fails.
    EXPECT_EQ(text, c.text);
    // lastError must be empty exactly when text came back, so every failure leaves a message and
    // every success clears it.
    EXPECT_EQ(client.lastError().empty(), c.text.has_value()) << client.lastError();
    // One connection means no retry happened and no redirect was followed, because following one
    // would open a second connection to /elsewhere.
    EXPECT_EQ(server.connectionCount(), 1u);
}

// A 200 head announcing chunked transfer; the rows append their chunks or a cut-off piece.
const std::string kChunkedHead = httpHead(200, "Transfer-Encoding: chunked\r\n");
const std::string kLatin1Cafe = "caf\xE9";

// The rows show that 2xx bodies come back, and 1xx heads are skipped until the final one. 4xx and
// 5xx pages come back as text only when they have a body, and 3xx other than 301 or 302 is not
// followed. An unframed body ends at close or at silence, except that unframed 404 and 503 count
// as bodyless. Gzip is undone before the charset is applied, and a byte-order mark wins over the
// header. Without a charset, Windows-1252 is used, and NUL becomes a blank.
INSTANTIATE_TEST_SUITE_P(
    StatusFramingCodingAndCharset, WhatComesBack,
    ::testing::Values(
        // Statuses
        ReplyCase{"Ok", HttpAnswer().send(httpReply(200, "OK.Credits=12")), "OK.Credits=12"},
        ReplyCase{"OkEmpty", HttpAnswer().send(httpReply(200, "")), ""},
        ReplyCase{"NoContent", HttpAnswer().send(httpHead(204)).close(), ""},
        ReplyCase{"OtherSuccess", HttpAnswer().send(httpReply(203, "OK.FaxLog=0")), "OK.FaxLog=0"},
        ReplyCase{"ContinueThenReply",
                  HttpAnswer().send(httpHead(100)).send(httpReply(200, "OK.LoginSuccessful")),
                  "OK.LoginSuccessful"},
        ReplyCase{"OtherInterimThenReply",
                  HttpAnswer().send(httpHead(102)).send(httpHead(100)).send(httpReply(200, "x")),
                  "x"},
        ReplyCase{"Unauthorized", HttpAnswer().send(httpReply(401, "denied")), std::nullopt},
        ReplyCase{
            "ErrorPage",
            HttpAnswer().send(httpReply(404, "<html>gone</html>", "Content-Type: text/html\r\n")),
            "<html>gone</html>"},
        ReplyCase{"ErrorWithoutBody", HttpAnswer().send(httpReply(404, "")), std::nullopt},
        ReplyCase{"ServerErrorPage", HttpAnswer().send(httpReply(503, "busy")), "busy"},
        ReplyCase{"SeeOtherNotFollowed",
                  HttpAnswer().send(httpReply(303, "", "Location: /elsewhere\r\n")), std::nullopt},
        ReplyCase{"TemporaryRedirectNotFollowed",
                  HttpAnswer().send(httpReply(307, "", "Location: /elsewhere\r\n")), std::nullopt},
        ReplyCase{"NotModified", HttpAnswer().send(httpHead(304)), std::nullopt},
        ReplyCase{"NotHttp", HttpAnswer().send("SSH-2.0-OpenSSH\r\n\r\n").close(), std::nullopt},
        // Framing
        ReplyCase{"Chunked",
                  HttpAnswer().send(kChunkedHead + chunkedBody({"OK.Fax", "Log,a,b,c,d,"})),
                  "OK.FaxLog,a,b,c,d,"},
        ReplyCase{"UnframedUntilClose",
                  HttpAnswer().send(httpHead(200) + "OK.Cred").pause(100ms).send("its=7").close(),
                  "OK.Credits=7"},
        ReplyCase{"UnframedUntilSilence",
                  HttpAnswer().send(httpHead(200) + "OK.Credits=7").pause(800ms).send("99").close(),
                  "OK.Credits=7", withSilences(200ms, 5s)},
        ReplyCase{"UnframedGapShorterThanItsSilence",
                  HttpAnswer().send(httpHead(200) + "part1,").pause(700ms).send("part2").close(),
                  "part1,part2", withSilences(5s, 200ms)},
        ReplyCase{"UnframedServerErrorUntilClose",
                  HttpAnswer().send(httpHead(500) + "Internal").pause(100ms).send(" error").close(),
                  "Internal error"},
        ReplyCase{"UnframedServerErrorUntilItsSilence",
                  HttpAnswer().send(httpHead(500) + "Internal").pause(700ms).send(" more").close(),
                  "Internal", withSilences(5s, 200ms)},
        ReplyCase{"UnframedNotFoundHasNoBody",
                  HttpAnswer().send(httpHead(404) + "<html>gone</html>").close(), std::nullopt},
        ReplyCase{"UnframedUnavailableHasNoBody",
                  HttpAnswer().send(httpHead(503) + "<html>busy</html>").close(), std::nullopt},
        // Cut short and silent
        ReplyCase{"ClosedWithoutAnswer", HttpAnswer().close(), std::nullopt},
        ReplyCase{"HeadCutShort", HttpAnswer().send("HTTP/1.1 200 OK\r\nContent-Le").close(),
                  std::nullopt},
        ReplyCase{"LengthCutShort",
                  HttpAnswer().send(httpHead(200, "Content-Length: 40\r\n") + "OK.Cred").close(),
                  std::nullopt},
        ReplyCase{"ChunksCutShort", HttpAnswer().send(kChunkedHead + "10\r\nOK.Cred").close(),
                  std::nullopt},
        ReplyCase{"SilentBeforeHead", HttpAnswer().pause(1000ms).send(httpReply(200, "late")),
                  std::nullopt, withDataTimeout(300ms)},
        ReplyCase{"SilentInsideHead",
                  HttpAnswer()
                      .send("HTTP/1.1 200 OK\r\n")
                      .pause(1000ms)
                      .send("Content-Length: 0\r\n\r\n"),
                  std::nullopt, withDataTimeout(300ms)},
        ReplyCase{"SilentInsideLengthBody",
                  HttpAnswer()
                      .send(httpHead(200, "Content-Length: 12\r\n") + "OK.C")
                      .pause(1000ms)
                      .send("redits=1"),
                  std::nullopt, withDataTimeout(300ms)},
        ReplyCase{"SilentInsideChunkedBody",
                  HttpAnswer()
                      .send(kChunkedHead + "4\r\nOK.C\r\n")
                      .pause(1000ms)
                      .send(chunkedBody({"x"})),
                  std::nullopt, withDataTimeout(300ms)},
        ReplyCase{"SlowButNeverSilentLongEnough",
                  HttpAnswer()
                      .send(httpHead(200, "Content-Length: 12\r\n") + "OK.C")
                      .pause(200ms)
                      .send("red")
                      .pause(200ms)
                      .send("its=1"),
                  "OK.Credits=1", withDataTimeout(1500ms)},
        // Content coding
        ReplyCase{"Gzip",
                  HttpAnswer().send(httpReply(200, gzipped("OK.Credits=3"),
                                              "Content-Encoding: gzip\r\n")),
                  "OK.Credits=3"},
        ReplyCase{"GzipChunked",
                  HttpAnswer().send(
                      httpHead(200, "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n") +
                      chunkedBody({gzipped("OK.FaxLog=0").substr(0, 9),
                                   gzipped("OK.FaxLog=0").substr(9)})),
                  "OK.FaxLog=0"},
        ReplyCase{"GzipUnframed",
                  HttpAnswer()
                      .send(httpHead(200, "Content-Encoding: gzip\r\n") + gzipped("OK.x"))
                      .close(),
                  "OK.x"},
        ReplyCase{
            "GzipThenCharset",
            HttpAnswer().send(httpReply(
                200, gzipped(kLatin1Cafe),
                "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Encoding: gzip\r\n")),
            "caf\u00E9"},
        ReplyCase{
            "GzipDamaged",
            HttpAnswer().send(httpReply(200, "not gzip at all", "Content-Encoding: gzip\r\n")),
            std::nullopt},
        ReplyCase{"GzipCutShort",
                  HttpAnswer().send(httpReply(200, gzipped("OK.Credits=3").substr(0, 15),
                                              "Content-Encoding: gzip\r\n")),
                  std::nullopt},
        ReplyCase{"CodingNeverAskedFor",
                  HttpAnswer().send(httpReply(200, "\x1b\x03", "Content-Encoding: br\r\n")),
                  std::nullopt},
        // Text
        ReplyCase{"CharsetOfContentType",
                  HttpAnswer().send(httpReply(200, kLatin1Cafe,
                                              "Content-Type: text/plain; charset=ISO-8859-1\r\n")),
                  "caf\u00E9"},
        ReplyCase{"CharsetOfPage",
                  HttpAnswer().send(httpReply(200, "<meta charset=\"utf-8\">caf\xC3\xA9",
                                              "Content-Type: text/html\r\n")),
                  "<meta charset=\"utf-8\">caf\u00E9"},
        ReplyCase{"ByteOrderMarkWins",
                  HttpAnswer().send(httpReply(200, "\xEF\xBB\xBFOK.\xE2\x82\xAC",
                                              "Content-Type: text/plain; charset=iso-8859-1\r\n")),
                  "OK.\u20AC"},
        ReplyCase{"Windows1252Otherwise", HttpAnswer().send(httpReply(200, "\x93OK\x94")),
                  "\u201COK\u201D"},
        ReplyCase{"NulBecomesBlank",
                  HttpAnswer().send(httpReply(200, std::string("OK.\0Credits", 11))),
                  "OK. Credits"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// --- What the server receives ----------------------------------------------------------

struct RequestCase {
    // The row name becomes the test name.
    std::string name;
    // May be empty, or start with "?", to test how a missing path is filled in.
    std::string pathAndQuery;  // as the URL has it
    std::string target;        // as the request line must carry it
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class WhatTheServerReceives : public ::testing::TestWithParam<RequestCase> {};

// The server answers 200 for any path, so only the request bytes are under test.
TEST_P(WhatTheServerReceives, ExactlyTheFixedRequestAndNothingElse) {
    HttpTestServer server("127.0.0.3");
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.")));

    HttpClient client(shortHttpOptions());
    // The GET must succeed; otherwise lastError is printed and the comparison below is skipped.
    ASSERT_TRUE(client.get(server.url(GetParam().pathAndQuery))) << client.lastError();

    // Exactly one request, equal byte for byte to expectedRequest for the row's target and this
    // server's host and port.
    EXPECT_EQ(server.received(),
              std::vector<std::string>{expectedRequest(GetParam().target, server.hostPort())});
}

// Percent escapes are sent exactly as given, neither decoded nor encoded again. An empty path
// becomes "/", a query with no path gets "/" before it, and the fragment is never sent.
INSTANTIATE_TEST_SUITE_P(
    Targets, WhatTheServerReceives,
    ::testing::Values(
        RequestCase{"Credits",
                    "/mobile/getCredits.asp?Ver=1.0b&userID=a%40b.example&lpass=p%26w%20d",
                    "/mobile/getCredits.asp?Ver=1.0b&userID=a%40b.example&lpass=p%26w%20d"},
        RequestCase{"EmptyValueLast", "/mobile/faxLog.asp?UserID=", "/mobile/faxLog.asp?UserID="},
        RequestCase{"NoPath", "", "/"}, RequestCase{"QueryWithoutPath", "?a=1", "/?a=1"},
        RequestCase{"FragmentStaysHome", "/page?a=1#part", "/page?a=1"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// The host is lowered for the Host line, while the port is kept as given.
TEST(HttpClientRequest, HostLineIsInLowerCase) {
    HttpTestServer server("127.0.0.1");
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.")));
    const std::string port = std::to_string(server.port());

    HttpClient client(shortHttpOptions());
    // Resolving "LocalHost" must reach the server bound on 127.0.0.1.
    ASSERT_TRUE(client.get("http://LocalHost:" + port + "/x")) << client.lastError();

    EXPECT_EQ(server.received(),
              std::vector<std::string>{expectedRequest("/x", "localhost:" + port)});
}

// The first answer sets a cookie and offers keep-alive, yet the second request must be identical
// to the first, with no Cookie line.
TEST(HttpClientRequest, EveryGetHasItsOwnConnectionAndNoCookie) {
    HttpTestServer server("127.0.0.3");
    server.answerAnyOther(HttpAnswer().send(
        httpReply(200, "OK.", "Set-Cookie: session=1\r\nConnection: keep-alive\r\n")));

    HttpClient client(shortHttpOptions());
    ASSERT_TRUE(client.get(server.url("/a")));
    ASSERT_TRUE(client.get(server.url("/a")));

    const std::string request = expectedRequest("/a", server.hostPort());
    // Two entries show the two GETs were recorded separately.
    EXPECT_EQ(server.received(), (std::vector<std::string>{request, request}));
}

// --- Redirects --------------------------------------------------------------------------

// A chain of `hops` redirects, alternating between two hosts, that ends in a reply.
struct RedirectChain {
    // The two servers are on different loopback addresses, so every hop changes the Host line.
    HttpTestServer first{"127.0.0.4"};
    HttpTestServer second{"127.0.0.5"};

    // Hop k is served by serverOf(k) at "/hopk" and redirects with `status` to the full URL of hop
    // k+1; only the last hop answers 200. With hops = 8, hops 0 to 7 redirect and hop 8 answers,
    // so `first` serves hops 0, 2, 4, 6 and 8 (five) and `second` serves hops 1, 3, 5 and 7
    // (four).
    explicit RedirectChain(int hops, int status = 302) {
        for (int hop = 0; hop < hops; ++hop) {
            serverOf(hop).answerPath("/hop" + std::to_string(hop),
                                     HttpAnswer().send(httpReply(
                                         status, "moved", "Location: " + urlOf(hop + 1) + "\r\n")));
        }
        serverOf(hops).answerPath("/hop" + std::to_string(hops),
                                  HttpAnswer().send(httpReply(200, "OK.Credits=8")));
    }
    // Even hops go to `first` and odd hops to `second`.
    HttpTestServer& serverOf(int hop) { return hop % 2 == 0 ? first : second; }
    // The "?n=1" query checks that the query survives each redirect.
    std::string urlOf(int hop) { return serverOf(hop).url("/hop" + std::to_string(hop) + "?n=1"); }
};

// Runs once with 301 and once with 302. The fresh chain each time keeps the two runs' recordings
// apart.
TEST(HttpClientRedirect, EightInARowAreFollowedWithTheSameLinesAndTheNewHost) {
    for (const int status : {301, 302}) {
        RedirectChain chain(8, status);
        HttpClient client(shortHttpOptions());
        EXPECT_EQ(client.get(chain.urlOf(0)), "OK.Credits=8") << client.lastError();

        const auto atFirst = chain.first.received();
        const auto atSecond = chain.second.received();
        ASSERT_EQ(atFirst.size(), 5u);
        ASSERT_EQ(atSecond.size(), 4u);
        // Hop k is request k/2 on its server. Each must equal expectedRequest with that server's
        // own host and port, so the other lines stay the same at every hop.
        for (int hop = 0; hop <= 8; ++hop) {
            HttpTestServer& server = chain.serverOf(hop);
            EXPECT_EQ((hop % 2 == 0 ? atFirst : atSecond).at(hop / 2),
                      expectedRequest("/hop" + std::to_string(hop) + "?n=1", server.hostPort()));
        }
    }
}

// Nine redirects in a row: the first request and eight followed redirects make nine connections.
// The ninth redirect is refused without a tenth connection, and the error mentions "redirects".
TEST(HttpClientRedirect, TheNinthFails) {
    RedirectChain chain(9);
    HttpClient client(shortHttpOptions());
    EXPECT_EQ(client.get(chain.urlOf(0)), std::nullopt);
    EXPECT_NE(client.lastError().find("redirects"), std::string::npos) << client.lastError();
    EXPECT_EQ(chain.first.connectionCount() + chain.second.connectionCount(), 9u);
}

struct LocationCase {
    std::string name;
    // The placeholder is filled in by the test, since the port is known only after the server
    // starts.
    std::string location;  // "{other}" stands for the second server's host and port
    // Compared with the target the second request actually carries, on whichever server gets it.
    std::string target;    // what the second server receives
};

// An example of RFC 3986, section 5.4, against its base "http://a/b/c/d;p?q": the
// request target of the URL it resolves to, named after the reference.
LocationCase rfcExample(std::string reference, std::string target) {
    // Punctuation is spelled out as words, because test names may contain only letters, digits and
    // underscores. For example, "g?y#s" becomes "Rfc_gQueryyFragments" and "../g" becomes
    // "Rfc_DotDotSlashg".
    static const std::map<char, std::string> kWords{{'.', "Dot"},       {'/', "Slash"},
                                                    {'?', "Query"},     {'#', "Fragment"},
                                                    {';', "Semicolon"}, {'=', "Equals"}};
    std::string name = "Rfc_";
    for (const char c : reference) {
        const auto word = kWords.find(c);
        name += word == kWords.end() ? std::string(1, c) : word->second;
    }
    return {std::move(name), std::move(reference), std::move(target)};
}

void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class RedirectLocation : public ::testing::TestWithParam<LocationCase> {};

// The first URL's path and query match the RFC base "/b/c/d;p?q", so relative references resolve
// as in section 5.4 against this server's host.
TEST_P(RedirectLocation, IsResolvedAgainstTheUrlThatAnsweredIt) {
    HttpTestServer server("127.0.0.6");
    HttpTestServer other("127.0.0.7");
    std::string location = GetParam().location;
    if (const auto at = location.find("{other}"); at != std::string::npos) {
        // Seven is the length of "{other}", so only the placeholder is replaced.
        location.replace(at, 7, other.hostPort());
    }
    // Only the first request is redirected: the Location may name the same path again.
    server.answerNextConnection(
        HttpAnswer().send(httpReply(301, "", "Location: " + location + "\r\n")));
    // Later requests, including the one the redirect leads to if it stays on this server, get
    // "here".
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "here")));
    other.answerAnyOther(HttpAnswer().send(httpReply(200, "there")));

    HttpClient client(shortHttpOptions());
    ASSERT_TRUE(client.get(server.url("/b/c/d;p?q"))) << client.lastError();

    // The targets from both servers are joined, and exactly two are expected: the original, then
    // the resolved one. This proves the redirect was followed once, on one of the servers. For
    // example, "../g" drops "d;p" and "c", giving "/b/g".
    std::vector<std::string> targets = server.requestTargets();
    for (const std::string& target : other.requestTargets()) {
        targets.push_back(target);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/b/c/d;p?q", GetParam().target}));
}

// A fragment is never sent, and dot segments are removed even from absolute and network-path
// references. ".." at the root stays at the root. Dots inside a query or fragment, or that are not
// whole segments, stay. In AboveTheRootThenEmptySegment, the climbs from "/b/c/" stop at the root
// and the empty segment is kept, so the target starts with two slashes.
INSTANTIATE_TEST_SUITE_P(
    Forms, RedirectLocation,
    ::testing::Values(
        LocationCase{"Absolute", "http://{other}/new?x=1", "/new?x=1"},
        LocationCase{"NetworkPath", "//{other}/net", "/net"},
        // An absolute reference loses its dot segments as a relative one does.
        LocationCase{"AbsoluteAboveTheRoot", "http://{other}/../../x", "/x"},
        // The examples of RFC 3986, section 5.4, that stay on the server: normal ones,
        rfcExample("g", "/b/c/g"), rfcExample("./g", "/b/c/g"), rfcExample("g/", "/b/c/g/"),
        rfcExample("/g", "/g"), rfcExample("?y", "/b/c/d;p?y"), rfcExample("g?y", "/b/c/g?y"),
        rfcExample("#s", "/b/c/d;p?q"), rfcExample("g#s", "/b/c/g"),
        rfcExample("g?y#s", "/b/c/g?y"), rfcExample(";x", "/b/c/;x"), rfcExample("g;x", "/b/c/g;x"),
        rfcExample("g;x?y#s", "/b/c/g;x?y"), rfcExample(".", "/b/c/"), rfcExample("./", "/b/c/"),
        rfcExample("..", "/b/"), rfcExample("../", "/b/"), rfcExample("../g", "/b/g"),
        rfcExample("../..", "/"), rfcExample("../../", "/"), rfcExample("../../g", "/g"),
        // and abnormal ones: no ".." climbs above the root,
        rfcExample("../../../g", "/g"), rfcExample("../../../../g", "/g"), rfcExample("/./g", "/g"),
        rfcExample("/../g", "/g"),
        // dots that are not whole segments, or stand in the query or fragment, stay.
        rfcExample("g.", "/b/c/g."), rfcExample(".g", "/b/c/.g"), rfcExample("g..", "/b/c/g.."),
        rfcExample("..g", "/b/c/..g"), rfcExample("./../g", "/b/g"), rfcExample("./g/.", "/b/c/g/"),
        rfcExample("g/./h", "/b/c/g/h"), rfcExample("g/../h", "/b/c/h"),
        rfcExample("g;x=1/./y", "/b/c/g;x=1/y"), rfcExample("g;x=1/../y", "/b/c/y"),
        rfcExample("g?y/./x", "/b/c/g?y/./x"), rfcExample("g?y/../x", "/b/c/g?y/../x"),
        rfcExample("g#s/./x", "/b/c/g"), rfcExample("g#s/../x", "/b/c/g"),
        // Climbing that leaves nothing, or an empty segment, after the root.
        LocationCase{"OnlyAboveTheRoot", "../../..?z=1", "/?z=1"},
        LocationCase{"OnlyAboveTheRootThenSlash", "/../../", "/"},
        LocationCase{"AboveTheRootThenEmptySegment", "../../../..//x", "//x"}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return info.param.name; });

// Each Location is refused after the one connection that returned it. The empty line means the 302
// carries no Location header at all. The error text names the reason.
TEST(HttpClientRedirect, ALocationThatCannotBeFollowedFails) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Location: ftp://127.0.0.8/file\r\n", "not an http or https URL"},
        {"Location: http://127.0.0.8/a b\r\n", "not a valid URL"},
        {"", "without a Location"},
    };
    for (const auto& [locationLine, reason] : cases) {
        HttpTestServer server("127.0.0.8");
        server.answerPath("/moved", HttpAnswer().send(httpReply(302, "", locationLine)));

        HttpClient client(shortHttpOptions());
        EXPECT_EQ(client.get(server.url("/moved")), std::nullopt) << locationLine;
        EXPECT_NE(client.lastError().find(reason), std::string::npos) << client.lastError();
        EXPECT_EQ(server.connectionCount(), 1u);
    }
}

// --- Redirects to https -----------------------------------------------------------------

HttpOptions trustingTheTestAuthority() {
    // The tests' own authority is added so that their server certificates can pass verification.
    HttpOptions options = shortHttpOptions();
    options.extraTrustedCertificates = testing::testAuthorityFile();
    return options;
}

// The plain and secure servers share an address on different ports. The 301 leads to https, and
// the request sent over TLS must be the same fixed request, with the secure server's host and port
// in its Host line.
TEST(HttpClientTls, ARedirectToHttpsIsFollowedOverVerifiedTlsWithTheSameLines) {
    HttpTestServer secure("127.0.0.21", testing::testServerIdentity());
    secure.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.Credits=5")));
    HttpTestServer plain("127.0.0.21");
    plain.answerAnyOther(HttpAnswer().send(
        httpReply(301, "", "Location: " + secure.url("/mobile/getCredits.asp?Ver=1.0b") + "\r\n")));

    HttpClient client(trustingTheTestAuthority());
    EXPECT_EQ(client.get(plain.url("/mobile/getCredits.asp?Ver=1.0b")), "OK.Credits=5")
        << client.lastError();
    EXPECT_EQ(secure.received(), (std::vector<std::string>{expectedRequest(
                                     "/mobile/getCredits.asp?Ver=1.0b", secure.hostPort())}));
}

// Verification fails in three ways: a signer nobody trusts, an authority trusted only when the
// test adds it, and a certificate that does not cover 127.0.0.23. Each case uses fresh servers.
TEST(HttpClientTls, AServerThatCannotProveItIsTheHostFailsTheGet) {
    struct Case {
        std::string name;
        std::string address;
        testing::TlsIdentity identity;
        HttpOptions options;
    };
    const std::vector<Case> cases{
        {"SignedByAStranger", "127.0.0.22", testing::strangerIdentity(),
         trustingTheTestAuthority()},
        {"SignedByAnAuthorityOnlyTheTestsTrust", "127.0.0.22", testing::testServerIdentity(),
         shortHttpOptions()},
        {"CertifiedForOtherAddresses", "127.0.0.23", testing::testServerIdentity(),
         trustingTheTestAuthority()},
    };
    for (const Case& c : cases) {
        HttpTestServer secure(c.address, c.identity);
        secure.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.Credits=5")));
        HttpTestServer plain(c.address);
        plain.answerAnyOther(
            HttpAnswer().send(httpReply(302, "", "Location: " + secure.url("/x") + "\r\n")));

        HttpClient client(c.options);
        EXPECT_EQ(client.get(plain.url("/x")), std::nullopt) << c.name;
        // The error must contain this phrase for every case, whatever the reason the check failed.
        EXPECT_NE(client.lastError().find("certificate verify failed"), std::string::npos)
            << c.name << ": " << client.lastError();
        // Nothing reached the server but the refused handshake.
        EXPECT_EQ(secure.received(), std::vector<std::string>{""}) << c.name;
        // One empty entry and one failed handshake: the connection was made, but no request bytes
        // reached the server.
        EXPECT_EQ(secure.failedHandshakes(), 1u) << c.name;
    }
}

// The URL names "localhost", so the certificate is checked against that name, which must therefore
// be among the names the test certificate covers. The Host line carries the name too.
TEST(HttpClientTls, AServerNamedByItsHostNameIsCheckedByThatName) {
    HttpTestServer secure("127.0.0.1", testing::testServerIdentity());
    secure.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.")));

    HttpClient client(trustingTheTestAuthority());
    const std::string url = "https://localhost:" + std::to_string(secure.port()) + "/x";
    EXPECT_EQ(client.get(url), "OK.") << client.lastError();
    EXPECT_EQ(secure.received(), (std::vector<std::string>{expectedRequest(
                                     "/x", "localhost:" + std::to_string(secure.port()))}));
}

// --- Limits and failures ----------------------------------------------------------------

TEST(HttpClientLimits, AUrlOfMoreThanTheLimitIsNeverSent) {
    // The limit applies to the whole URL string. The padding makes `longest` exactly 2000 bytes,
    // which is allowed, and one more byte is refused.
    HttpTestServer server("127.0.0.9");
    server.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.")));
    const std::string base = server.url("/mobile/sendFax.asp?faxCoverTxt=");
    const std::string longest = base + std::string(2000 - base.size(), 'a');

    HttpClient client(shortHttpOptions());
    ASSERT_TRUE(client.get(longest)) << client.lastError();
    EXPECT_EQ(client.get(longest + "a"), std::nullopt);
    EXPECT_NE(client.lastError().find("longer than 2000 bytes"), std::string::npos);
    // Connections are accepted in order, so a later GET proves none came in between.
    ASSERT_TRUE(client.get(server.url("/after")));
    // Only two targets were recorded, so the 2001-byte GET never reached the server.
    EXPECT_EQ(server.requestTargets(),
              (std::vector<std::string>{longest.substr(longest.find("/mobile")), "/after"}));
}

// While the server holds connections, a 200 ms connect limit must end the GET with a "no
// connection" error.
TEST(HttpClientLimits, NoConnectionWithinTheConnectTimeoutFails) {
    HttpTestServer server("127.0.0.9");
    server.holdConnections();
    HttpOptions options = shortHttpOptions();
    options.connectTimeout = 200ms;

    HttpClient client(options);
    EXPECT_EQ(client.get(server.url("/x")), std::nullopt);
    EXPECT_NE(client.lastError().find("no connection"), std::string::npos) << client.lastError();
}

// A name may lead to several addresses, some of which never answer: the next is tried
// beside the earlier ones, and the first connection made wins, within one connect time-out.
TEST(HttpClientConnect, ReachesTheAddressThatAnswersWhateverTheOthersDo) {
    // Three kinds of address: `live` answers, `dropping` holds its connections, and `refusing`
    // uses a port nothing listens on.
    HttpTestServer live("127.0.0.11");
    live.answerAnyOther(HttpAnswer().send(httpReply(200, "OK.")));
    HttpTestServer dropping("127.0.0.12");
    dropping.holdConnections();
    // Builds an Endpoint from a literal address and port; every call here passes a literal
    // loopback address.
    const auto at = [](const std::string& address, unsigned short port) {
        return *Endpoint::fromAddress(address, port);
    };
    const Endpoint answering = at("127.0.0.11", live.port());
    const Endpoint silent = at("127.0.0.12", dropping.port());
    const Endpoint refusing = at("127.0.0.13", closedPort("127.0.0.13"));
    struct Case {
        std::string name;
        std::vector<Endpoint> addresses;
        std::optional<std::string> text;
        std::string failure;
    };
    // Success rows expect an empty failure string; find("") returns 0, so that check passes for
    // them whatever lastError holds. AllDrop expects the 900 ms connect limit to be quoted in the
    // message.
    const std::vector<Case> cases{
        {"FirstDropsTheRequest", {silent, answering}, "OK.", ""},
        {"FirstRefuses", {refusing, answering}, "OK.", ""},
        {"TwoDropBeforeTheOneThatAnswers", {silent, silent, answering}, "OK.", ""},
        {"AllRefuse",
         {refusing, refusing},
         std::nullopt,
         "could not be reached (Connection refused)"},
        {"AllDrop", {silent, silent}, std::nullopt, "no connection to the server within 900 ms"},
    };
    for (const Case& c : cases) {
        HttpOptions options = shortHttpOptions();
        options.connectTimeout = 900ms;
        // The resolver replaces name lookup. It ignores the port argument, because each Endpoint
        // already carries its own port. Capturing `c` by reference is fine, because the lambda is
        // called only inside get during this iteration.
        options.resolver = [&c](const std::string& host,
                                std::uint16_t) -> std::variant<std::vector<Endpoint>, std::string> {
            EXPECT_EQ(host, "several.test");
            return c.addresses;
        };
        HttpClient client(options);
        const std::optional<std::string> text = client.get("http://several.test/x");
        EXPECT_EQ(text, c.text) << c.name << ": " << client.lastError();
        EXPECT_NE(client.lastError().find(c.failure), std::string::npos)
            << c.name << ": " << client.lastError();
    }
}

TEST(HttpClientFailures, EachFailureSaysWhatAndQuotesTheUrl) {
    const std::string refused = "http://127.0.0.10:" + std::to_string(closedPort("127.0.0.10")) +
                                "/mobile/faxLog.asp?UserID=a";
    const std::vector<std::pair<std::string, std::string>> cases{
        {refused, "could not be reached"},
        {"ftp://127.0.0.10/file", "not an http or https URL"},
        {"http://127.0.0.10:99999/x", "port"},
        {"http:///no-host", "no host"},
        {"not a URL at all", "not a valid URL"},
    };
    for (const auto& [url, reason] : cases) {
        HttpClient client(shortHttpOptions());
        EXPECT_EQ(client.get(url), std::nullopt) << url;
        EXPECT_NE(client.lastError().find(url), std::string::npos) << client.lastError();
        EXPECT_NE(client.lastError().find(reason), std::string::npos) << client.lastError();
    }
}

// A failed GET leaves its reason (here the status 401), and the next successful GET on the same
// client must clear it to empty.
TEST(HttpClientFailures, ASuccessClearsTheLastError) {
    HttpTestServer server("127.0.0.10");
    server.answerPath("/bad", HttpAnswer().send(httpReply(401, "")));
    server.answerPath("/good", HttpAnswer().send(httpReply(200, "OK.")));

    HttpClient client(shortHttpOptions());
    EXPECT_EQ(client.get(server.url("/bad")), std::nullopt);
    EXPECT_NE(client.lastError().find("401"), std::string::npos);
    EXPECT_EQ(client.get(server.url("/good")), "OK.");
    EXPECT_EQ(client.lastError(), "");
}

}  // namespace
}  // namespace quillora::net
