// The HTTP client's TLS against a TLS peer that does what a hostile or broken server can:
// present a certificate for another name, offer only old protocol versions, end a body
// without TLS's own close, keep a connection busy with records that carry no reply.
//
// This test runs under an OpenSSL configuration that lets every version and cipher
// through (tests/support/tls/permissive-openssl.cnf), as some systems' own do: the
// client's checks must hold by themselves, not by the system's defaults.

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "http_test_options.h"
#include "http_test_server.h"
#include "net/http_client.h"
#include "tls_test_peer.h"

namespace quillora::net {
namespace {

using namespace std::chrono_literals;
using testing::authorityIdentity;
using testing::gaveTextOrFailed;
using testing::httpHead;
using testing::httpReply;
using testing::shortHttpOptions;
using testing::TlsPeerSettings;
using testing::TlsScript;
using testing::TlsTestPeer;
using Step = TlsScript::Step::Kind;

TlsPeerSettings peerWith(const testing::TlsIdentity& identity, int maxVersion = 0) {
    TlsPeerSettings settings;
    settings.identity = identity;
    settings.maxVersion = maxVersion;
    return settings;
}

// Options that trust the test authority and send every name of `names` to the loopback
// address the peer listens on.
HttpOptions trustingOptions(const std::string& address) {
    HttpOptions options = shortHttpOptions();
    options.extraTrustedCertificates = testing::testAuthorityFile();
    options.resolver = [address](
                           const std::string&,
                           std::uint16_t port) -> std::variant<std::vector<Endpoint>, std::string> {
        return std::vector<Endpoint>{*Endpoint::fromAddress(address, port)};
    };
    return options;
}

struct TlsCase {
    std::string name;
    TlsPeerSettings peer;
    std::string host;  // as the URL names the server
    std::optional<std::string> text;
    std::string failure;
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerIdentity : public ::testing::TestWithParam<TlsCase> {};

// The certificate must name the host the URL names, as a DNS name (the subject's common
// name does not count) and with a wildcard only as a whole label; the protocol must be
// TLS 1.2 or later.
TEST_P(ServerIdentity, IsCheckedAsBrowsersDo) {
    const TlsCase& c = GetParam();
    TlsTestPeer peer("127.0.0.31", c.peer, TlsScript().send(httpReply(200, "OK.")));
    HttpClient client(trustingOptions("127.0.0.31"));
    EXPECT_TRUE(gaveTextOrFailed(client.get(peer.url("/x", c.host)), client, c.text, c.failure));
    EXPECT_EQ(peer.failedHandshakes(), c.text ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerIdentity,
    ::testing::Values(
        TlsCase{"ItsOwnName", peerWith(testing::testServerIdentity()), "localhost", "OK.", ""},
        TlsCase{"AnotherName", peerWith(testing::testServerIdentity()), "elsewhere.test",
                std::nullopt, "certificate verify failed: hostname mismatch"},
        TlsCase{"NameOnlyInTheCommonName", peerWith(authorityIdentity("cn-only")), "cn-only.test",
                std::nullopt, "certificate verify failed: hostname mismatch"},
        TlsCase{"PartialWildcard", peerWith(authorityIdentity("wildcards")), "multi.partial.test",
                std::nullopt, "certificate verify failed: hostname mismatch"},
        TlsCase{"WholeLabelWildcard", peerWith(authorityIdentity("wildcards")), "www.whole.test",
                "OK.", ""},
        TlsCase{"Tls12", peerWith(testing::testServerIdentity(), TLS1_2_VERSION), "localhost",
                "OK.", ""},
        TlsCase{"Tls11Only", peerWith(testing::testServerIdentity(), TLS1_1_VERSION), "localhost",
                std::nullopt, "the TLS handshake failed"},
        TlsCase{"Tls10Only", peerWith(testing::testServerIdentity(), TLS1_VERSION), "localhost",
                std::nullopt, "the TLS handshake failed"}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return info.param.name; });

// --- How a reply ends, and what does not count as one -------------------------------------

struct EndingCase {
    std::string name;
    TlsScript script;
    int maxVersion = 0;
    std::optional<std::string> text;
    std::string failure;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsReplyEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TlsReplyEnding, OnlyTheServersOwnCloseEndsABodyAndOnlyReplyBytesCount) {
    const EndingCase& c = GetParam();
    TlsTestPeer peer("127.0.0.32", peerWith(testing::testServerIdentity(), c.maxVersion), c.script);
    HttpOptions options = trustingOptions("127.0.0.32");
    options.dataTimeout = 1s;
    options.unframedBodySilence = 1s;
    HttpClient client(options);
    EXPECT_TRUE(
        gaveTextOrFailed(client.get(peer.url("/x", "localhost")), client, c.text, c.failure));
    // A renegotiation request is declined: the first handshake stays the only one.
    EXPECT_EQ(peer.clientHellos(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsReplyEnding,
    ::testing::Values(
        EndingCase{"UnframedBodyThenCloseNotify",
                   TlsScript().send(httpHead(200) + "OK.Credits=5").closeNotify(), 0,
                   "OK.Credits=5", ""},
        EndingCase{"UnframedBodyThenABareClose",
                   TlsScript().send(httpHead(200) + "OK.Credits=5").pause(100ms).close(), 0,
                   std::nullopt, "broke before the reply was complete"},
        EndingCase{"UnframedBodyThenSilence",
                   TlsScript().send(httpHead(200) + "OK.Credits=5").pause(3s).closeNotify(), 0,
                   std::nullopt, "fell silent for 1 s"},
        EndingCase{"FramedBodyThenABareClose",
                   TlsScript().send(httpReply(200, "OK.Credits=5")).pause(100ms).close(), 0,
                   "OK.Credits=5", ""},
        // Records that carry no reply keep nothing alive: after them the peer closes
        // without a word, which only a client that took them for progress would see.
        EndingCase{"KeyUpdatesInsteadOfAReply",
                   TlsScript().every(200ms, 15, Step::KeyUpdate).close(), 0, std::nullopt,
                   "sent no data for 1 s"},
        EndingCase{"TicketsInsteadOfAReply", TlsScript().every(200ms, 15, Step::Ticket).close(), 0,
                   std::nullopt, "sent no data for 1 s"},
        EndingCase{"RenegotiationRequestsInsteadOfAReply",
                   TlsScript().every(200ms, 15, Step::Renegotiate).close(), TLS1_2_VERSION,
                   std::nullopt, ""}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

// A handshake trickled a byte at a time never falls silent; it counts against the bound on
// the reply's head.
TEST(TlsHandshake, TrickledPastTheHeadsBoundFails) {
    // A record header that announces a long handshake record, and then its bytes, slowly.
    TlsScript trickle = TlsScript().send("\x16\x03\x03\x40\x00");
    for (int i = 0; i < 100; ++i) {
        trickle.send(std::string(1, '\x02')).pause(30ms);
    }
    TlsTestPeer peer("127.0.0.33", {}, trickle.close());
    HttpOptions options = trustingOptions("127.0.0.33");
    options.maxHeadDuration = 300ms;
    HttpClient client(options);
    EXPECT_EQ(client.get("https://localhost:" + std::to_string(peer.port()) + "/x"), std::nullopt);
    EXPECT_NE(client.lastError().find("the TLS handshake did not end within"), std::string::npos)
        << client.lastError();
}

}  // namespace
}  // namespace quillora::net
