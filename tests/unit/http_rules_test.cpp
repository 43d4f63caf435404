// The HTTP client's rules that need no peer: the Host line for ports a test server
// cannot listen on, how URLs are taken apart, and how a content coding is undone.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "http_test_server.h"
#include "net/http_reply.h"
#include "net/http_request.h"

namespace quillora::net {
namespace {

// Expects the host lower-cased and the port left out for both 80 and 443, since this function is
// given no scheme; a bracketed IPv6 host keeps its brackets.
TEST(HostHeaderValue, LowerCaseHostAndOnlyANonDefaultPort) {
    const std::vector<std::tuple<std::string, unsigned short, std::string>> cases{
        {"fax.example.com", 80, "fax.example.com"},
        {"Fax.Example.COM", 443, "fax.example.com"},
        {"fax.example.com", 8080, "fax.example.com:8080"},
        {"127.0.0.2", 81, "127.0.0.2:81"},
        {"[::1]", 80, "[::1]"},
    };
    for (const auto& [host, port, value] : cases) {
        EXPECT_EQ(hostHeaderValue(host, port), value) << host << " " << port;
    }
}

// The host keeps its case while the Host value is lower-cased. An empty port after ":" takes the
// scheme's default of 80 or 443, and a missing path becomes "/". The scheme matches in any case,
// and an IPv6 host loses its brackets, which its Host value keeps.
TEST(ParseHttpUrl, TakesAServiceUrlApart) {
    struct Case {
        std::string url;
        std::string host;
        unsigned short port;
        std::string hostHeader;
        std::string target;
        // Defaults to false so the plain-HTTP cases can leave it out.
        bool tls = false;
    };
    const std::vector<Case> cases{
        {"http://fax.example.com/mobile/faxLog.asp?UserID=a%40b", "fax.example.com", 80,
         "fax.example.com", "/mobile/faxLog.asp?UserID=a%40b"},
        {"http://FAX.example.com:80/", "FAX.example.com", 80, "fax.example.com", "/"},
        {"http://fax.example.com:443/x", "fax.example.com", 443, "fax.example.com", "/x"},
        {"http://127.0.0.2:8080", "127.0.0.2", 8080, "127.0.0.2:8080", "/"},
        {"HTTP://[::1]:8080/a?", "::1", 8080, "[::1]:8080", "/a?"},
        {"http://fax.example.com:/a", "fax.example.com", 80, "fax.example.com", "/a"},
        {"https://fax.example.com/ssl/a", "fax.example.com", 443, "fax.example.com", "/ssl/a",
         true},
        {"https://fax.example.com:/a", "fax.example.com", 443, "fax.example.com", "/a", true},
        {"HTTPS://fax.example.com:8443/a", "fax.example.com", 8443, "fax.example.com:8443", "/a",
         true},
    };
    for (const Case& c : cases) {
        const auto parsed = parseHttpUrl(c.url);
        // ASSERT rather than EXPECT, because std::get on the next line would throw if the parse
        // gave the other alternative.
        ASSERT_TRUE(std::holds_alternative<HttpTarget>(parsed)) << c.url;
        const HttpTarget& target = std::get<HttpTarget>(parsed);
        EXPECT_EQ(target.host, c.host) << c.url;
        EXPECT_EQ(target.port, c.port) << c.url;
        EXPECT_EQ(target.hostHeader, c.hostHeader) << c.url;
        EXPECT_EQ(target.target, c.target) << c.url;
        EXPECT_EQ(target.tls, c.tls) << c.url;
    }
}

TEST(ResolveRedirect, DropsDotSegmentsThatClimbAboveTheRoot) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"http://a/b/c", "../../../../x", "http://a/x"},
        {"http://a/b/c/d;p?q", "../../..?z", "http://a/?z"},
        {"http://a/b/c/d;p?q", "/..#f", "http://a/#f"},
        {"http://a/b/c/d;p?q", "../../../..//x", "http://a//x"},
        {"http://a/b/c", "https://h:8443/../x?y", "https://h:8443/x?y"},
        {"http://a/b/c", "../x/..", "http://a/"},
    };
    for (const auto& [base, location, url] : cases) {
        const auto next = resolveRedirect(base, location);
        // ASSERT guards the std::get below from throwing on a refused redirect.
        ASSERT_TRUE(std::holds_alternative<std::string>(next)) << location;
        EXPECT_EQ(std::get<std::string>(next), url) << location;
    }
}

// Expects coding names to be trimmed and matched in any case, with x-gzip taken as gzip. Gzip
// members laid end to end are joined, empty list items are skipped, and a list is undone from its
// last name back. An unknown coding, a cut-off stream or bytes that are not gzip give nullopt,
// while an empty body under gzip stays empty.
TEST(DecodeContent, UnpacksGzipAndLeavesUncodedBodiesAlone) {
    // Cutting the last four bytes leaves a gzip stream whose trailer is incomplete.
    const std::string packed = testing::gzipped("OK.Credits=1");
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases{
        {"OK.", "", "OK."},
        {"OK.", "identity", "OK."},
        {packed, "gzip", "OK.Credits=1"},
        {packed, " GZIP ", "OK.Credits=1"},
        {packed, "x-gzip", "OK.Credits=1"},
        {packed + testing::gzipped(",2"), "gzip", "OK.Credits=1,2"},
        {testing::gzipped(packed), "gzip, gzip", "OK.Credits=1"},
        {packed, "identity, gzip", "OK.Credits=1"},
        {packed, ",gzip,,identity,", "OK.Credits=1"},
        {packed, "gzip, br", std::nullopt},
        {"", "gzip", ""},
        {packed, "deflate", std::nullopt},
        {packed.substr(0, packed.size() - 4), "gzip", std::nullopt},
        {"plain", "gzip", std::nullopt},
    };
    for (const auto& [body, coding, decoded] : cases) {
        EXPECT_EQ(decodeContent(body, coding), decoded) << "coding \"" << coding << "\"";
    }
}

// The parser's chunked flag must agree with "chunked" being the last transfer coding. It fails
// either way round: chunked named but the flag clear, or the flag set with chunked not named.
TEST(ContentDecoderForCodings, TakesEveryCodingNamedOrSaysWhichItCannot) {
    struct Case {
        std::string transferEncoding;
        bool chunked;  // as the parser read the framing
        std::string contentEncoding;
        std::string problem;  // empty: a decoder
    };
    // Five thousand identity entries before one gzip: identity does not count towards the bound on
    // codings, and a long list is still accepted.
    std::string identities;
    for (int i = 0; i < 5000; ++i) {
        identities += "identity, ";
    }
    // Across both fields, four gzip codings with chunked pass and five fail, so chunked is not
    // counted. A parameter such as ";q=1" is kept as part of the name, which then is not known.
    const std::vector<Case> cases{
        {"", false, "", ""},
        {"chunked", true, "identity", ""},
        {"gzip, chunked", true, "", ""},
        {"gzip, gzip, chunked", true, "gzip, x-gzip", ""},
        {"GZIP", false, identities + "gzip", ""},
        {"gzip, gzip, chunked", true, "gzip, gzip, identity, gzip", "more than 4 codings"},
        {"", false, "gzip, gzip, gzip, gzip, gzip", "more than 4 codings"},
        {"chunked, gzip", false, "", "\"chunked\" is not the last one"},
        {"chunked, chunked", false, "", "\"chunked\" is not the last one"},
        {"gzip", true, "", "\"chunked\" is not the last one"},
        {"gzip, chunked", false, "", "\"chunked\" is not the last one"},
        {"compress, chunked", true, "", "transfer coding \"compress\" could not be undone"},
        {"", false, "gzip, br", "content coding \"br\" could not be undone"},
        {"", false, "deflate", "content coding \"deflate\" could not be undone"},
        {"", false, "chunked", "content coding \"chunked\" could not be undone"},
        {"", false, "gzip;q=1", "content coding \"gzip;q=1\" could not be undone"},
    };
    for (const Case& c : cases) {
        const auto made =
            ContentDecoder::forCodings(c.transferEncoding, c.chunked, c.contentEncoding, 1000);
        // Null when forCodings gave a decoder rather than a problem.
        const auto* problem = std::get_if<std::string>(&made);
        if (c.problem.empty()) {
            // The streamed text is only evaluated when the expectation fails, that is when problem
            // is not null, so the dereference never meets a null pointer.
            EXPECT_EQ(problem, nullptr) << c.transferEncoding << " / " << *problem;
        } else {
            // ASSERT stops before find would be called through a null pointer.
            ASSERT_NE(problem, nullptr) << c.transferEncoding << " / " << c.contentEncoding;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

}  // namespace
}  // namespace quillora::net
