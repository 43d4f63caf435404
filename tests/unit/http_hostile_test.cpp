// The HTTP client against peers that answer in bad faith or are broken: anyone on the path
// of a plain HTTP request can answer it. Each case ends in the text or in a failure that
// says why, within bounds the options set, and the process goes on.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http_test_options.h"
#include "http_test_server.h"
#include "net/http_client.h"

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

constexpr std::size_t kLimit = 1000;

HttpOptions withBodyLimit(std::size_t limit) {
    HttpOptions options = shortHttpOptions();
    options.maxBodyBytes = limit;
    return options;
}

// A gzip body of `members` members of `memberSize` blanks each: a few bytes a member
// that unpack to as much as one likes.
std::string gzipBomb(std::size_t memberSize, int members) {
    const std::string member = gzipped(std::string(memberSize, ' '));
    std::string bomb;
    bomb.reserve(member.size() * static_cast<std::size_t>(members));
    for (int i = 0; i < members; ++i) {
        bomb += member;
    }
    return bomb;
}

HttpAnswer trickled(std::string_view bytes, std::chrono::milliseconds gap) {
    HttpAnswer answer;
    for (const char c : bytes) {
        answer.send(std::string(1, c)).pause(gap);
    }
    return answer;
}

// `bytes` after `head`, `piece` bytes at a time with `gap` before each.
HttpAnswer paced(std::string head, std::string_view bytes, std::size_t piece,
                 std::chrono::milliseconds gap) {
    HttpAnswer answer = HttpAnswer().send(std::move(head));
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        answer.pause(gap).send(std::string(bytes.substr(at, piece)));
    }
    return answer;
}

// Bounds on the time a reply takes, short enough for a test: the head within 300 ms, and
// a body at 100 bytes a second at least, judged over each 300 ms.
HttpOptions withPaceBounds() {
    HttpOptions options = shortHttpOptions();
    options.maxHeadDuration = 300ms;
    options.minBodyBytesPerSecond = 100;
    options.bodyRateWindow = 300ms;
    return options;
}

HttpAnswer interimRepliesThen(int count, std::string reply) {
    std::string interim;
    for (int i = 0; i < count; ++i) {
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    return HttpAnswer().send(interim).send(std::move(reply));
}

// A page whose every "<meta" opens a tag that never closes, with one byte outside ASCII
// so that the page's own declaration is looked for.
std::string unclosedMetaPage() {
    std::string page = "\x93";
    for (int i = 0; i < 400'000; ++i) {
        page += "<meta ";
    }
    return page;
}

// One tag that names "charset" again and again with nothing after it, then a long run of
// blanks before its ">": a scan that reads on to the tag's end at each "charset" would
// take hours over these few megabytes.
std::string manyCharsetsPage() {
    std::string page = "\x93<meta ";
    for (int i = 0; i < 200'000; ++i) {
        page += "charset=;charset";
    }
    page.append(2 << 20, ' ');
    return page + ">";
}

// A chunked reply whose size line carries an extension of `length` letters: "3;eee...".
std::string chunkLineOf(std::size_t length) {
    return httpHead(200, "Transfer-Encoding: chunked\r\n") + "3;" + std::string(length, 'e');
}

// A chunked reply's head and its chunks "OK.", up to its trailer.
std::string chunkedUpToTheTrailer() {
    return httpHead(200, "Transfer-Encoding: chunked\r\n") + "3\r\nOK.\r\n0\r\n";
}

// About `length` bytes of trailer fields, not yet ended.
std::string fillerFields(std::size_t length) {
    const std::string field = "X-Filler: " + std::string(50, 'a') + "\r\n";
    std::string fields;
    for (; fields.size() < length; fields += field) {
    }
    return fields;
}

// `bytes` packed in gzip `times` times over.
std::string gzippedTimes(std::string bytes, int times) {
    for (int i = 0; i < times; ++i) {
        bytes = gzipped(bytes);
    }
    return bytes;
}

// A reply "OK." packed in gzip as often as its head names the coding.
std::string packedReply(std::string_view headerLines, int times) {
    return httpReply(200, gzippedTimes("OK.", times), headerLines);
}

struct HostileCase {
    std::string name;
    HttpAnswer answer;
    HttpOptions options;
    // The text, or the words of the failure.
    std::optional<std::string> text;
    std::string failure;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostilePeer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeer, GivesTheTextOrFailsSayingWhy) {
    const HostileCase& c = GetParam();
    HttpTestServer server("127.0.0.20");
    server.answerAnyOther(c.answer);

    HttpClient client(c.options);
    const std::optional<std::string> text = client.get(server.url("/mobile/faxLog.asp"));
    if (c.text) {
        ASSERT_TRUE(text) << client.lastError();
        EXPECT_EQ(text->size(), c.text->size());
        EXPECT_TRUE(*text == *c.text);
    } else {
        EXPECT_EQ(text, std::nullopt);
        EXPECT_NE(client.lastError().find(c.failure), std::string::npos) << client.lastError();
    }
}

const std::string kPage = unclosedMetaPage();
const std::string kCharsetsPage = manyCharsetsPage();

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePeer,
    ::
        testing::
            Values(
                // Sizes a peer announces or sends.
                HostileCase{
                    "HugeAnnouncedLength",
                    HttpAnswer().send(httpHead(200, "Content-Length: 30000000000\r\n") + "OK."),
                    shortHttpOptions(), std::nullopt, "longer than 268435456 bytes"},
                HostileCase{"LengthAtTheLimit",
                            HttpAnswer().send(httpReply(200, std::string(kLimit, 'a'))),
                            withBodyLimit(kLimit), std::string(kLimit, 'a'), ""},
                HostileCase{"LengthPastTheLimit",
                            HttpAnswer().send(httpReply(200, std::string(kLimit + 1, 'a'))),
                            withBodyLimit(kLimit), std::nullopt, "longer than 1000 bytes"},
                HostileCase{
                    "ChunksPastTheLimit",
                    HttpAnswer().send(httpHead(200, "Transfer-Encoding: chunked\r\n") +
                                      chunkedBody({std::string(600, 'a'), std::string(600, 'b')})),
                    withBodyLimit(kLimit), std::nullopt, "longer than 1000 bytes"},
                HostileCase{"UnframedPastTheLimit",
                            HttpAnswer().send(httpHead(200) + std::string(kLimit + 1, 'a')).close(),
                            withBodyLimit(kLimit), std::nullopt, "longer than 1000 bytes"},
                HostileCase{"UnpackedToTheLimit",
                            HttpAnswer().send(
                                httpReply(200, gzipped(std::string(kLimit, 'a')),
                                          "Content-Encoding: gzip\r\n")),
                            withBodyLimit(kLimit), std::string(kLimit, 'a'), ""},
                HostileCase{"UnpackedPastTheLimit",
                            HttpAnswer().send(
                                httpReply(200, gzipBomb(1 << 20, 64),
                                          "Content-Encoding: gzip\r\n")),
                            withBodyLimit(1 << 20), std::nullopt,
                            "longer than 1048576 bytes once unpacked"},
                // Beast takes a chunk's size line and the trailer only whole, and bounds
                // neither: the reader bounds what it holds for them like the head.
                HostileCase{"EndlessChunkExtension", HttpAnswer().send(chunkLineOf(1 << 20)),
                            shortHttpOptions(), std::nullopt,
                            "a chunk's size line or the trailer is longer than 65536 bytes"},
                HostileCase{"EndlessTrailer",
                            HttpAnswer().send(chunkedUpToTheTrailer() + fillerFields(1 << 20)),
                            shortHttpOptions(), std::nullopt,
                            "a chunk's size line or the trailer is longer than 65536 bytes"},
                HostileCase{"LongChunkLineWithinTheBound",
                            HttpAnswer().send(chunkLineOf(60'000) + "\r\nOK.\r\n0\r\n\r\n"),
                            shortHttpOptions(), "OK.", ""},
                HostileCase{"LongTrailerWithinTheBound",
                            HttpAnswer().send(chunkedUpToTheTrailer() + fillerFields(60'000) +
                                              "\r\n"),
                            shortHttpOptions(), "OK.", ""},
                // The head alone says how the body is read, not the trailer after it.
                HostileCase{"TrailerThatNamesAnotherCharset",
                            HttpAnswer().send(httpHead(200, "Transfer-Encoding: chunked\r\n") +
                                              "1\r\n\xE9\r\n0\r\nContent-Type: text/plain; "
                                              "charset=koi8-r\r\n\r\n"),
                            shortHttpOptions(), "\xC3\xA9", ""},
                // Codings stacked: each one named is undone, the last listed first, or the
                // GET fails; packed bytes are never handed back as text.
                HostileCase{"TransferCodingUnderChunked",
                            HttpAnswer().send(httpHead(200,
                                                       "Transfer-Encoding: gzip, chunked\r\n") +
                                              chunkedBody({gzipped("OK.").substr(0, 9),
                                                           gzipped("OK.").substr(9)})),
                            shortHttpOptions(), "OK.", ""},
                HostileCase{"TransferCodingUntilClose",
                            HttpAnswer()
                                .send(httpHead(200, "Transfer-Encoding: x-gzip\r\n") +
                                      gzipped("OK."))
                                .close(),
                            shortHttpOptions(), "OK.", ""},
                HostileCase{"ContentCodingInTwoFields",
                            HttpAnswer().send(
                                packedReply("Content-Encoding: gzip\r\nContent-Encoding: gzip\r\n",
                                            2)),
                            shortHttpOptions(), "OK.", ""},
                HostileCase{"ContentCodingsAsAList",
                            HttpAnswer().send(packedReply("Content-Encoding: identity, gzip\r\n",
                                                          1)),
                            shortHttpOptions(), "OK.", ""},
                HostileCase{"FourCodingsStacked",
                            HttpAnswer().send(
                                httpHead(200,
                                         "Transfer-Encoding: gzip\r\nTransfer-Encoding: gzip, "
                                         "chunked\r\nContent-Encoding: x-gzip, gzip\r\n") +
                                chunkedBody({gzippedTimes("OK.", 4)})),
                            shortHttpOptions(), "OK.", ""},
                HostileCase{"FiveCodingsStacked",
                            HttpAnswer().send(
                                packedReply("Content-Encoding: gzip, gzip, identity, gzip\r\n"
                                            "Content-Encoding: gzip, gzip\r\n",
                                            5)),
                            shortHttpOptions(), std::nullopt, "more than 4 codings"},
                HostileCase{"CodingNotKnownInAList",
                            HttpAnswer().send(packedReply("Content-Encoding: gzip, br\r\n", 1)),
                            shortHttpOptions(), std::nullopt,
                            "the body's content coding \"br\" could not be undone"},
                HostileCase{"TransferCodingNotKnown",
                            HttpAnswer().send(httpHead(200,
                                                       "Transfer-Encoding: compress, chunked\r\n") +
                                              chunkedBody({"OK."})),
                            shortHttpOptions(), std::nullopt,
                            "the body's transfer coding \"compress\" could not be undone"},
                HostileCase{"ChunkedNotLast",
                            HttpAnswer()
                                .send(httpHead(200, "Transfer-Encoding: chunked, gzip\r\n") +
                                      gzipped(chunkedBody({"OK."})))
                                .close(),
                            shortHttpOptions(), std::nullopt,
                            "the transfer coding \"chunked\" is not the last one"},
                HostileCase{"DoubleGzipBomb",
                            HttpAnswer().send(
                                httpReply(200, gzipped(gzipBomb(1 << 20, 64)),
                                          "Content-Encoding: gzip, gzip\r\n")),
                            withBodyLimit(1 << 20), std::nullopt,
                            "longer than 1048576 bytes once unpacked"},
                // Each layer is bounded, not only the last: this one's inner layer unpacks to
                // nothing, from four megabytes of empty members that the outer one gives.
                HostileCase{"PackedLayerPastTheLimit",
                            HttpAnswer().send(
                                httpReply(200, gzipped(gzipBomb(0, 200'000)),
                                          "Content-Encoding: gzip, gzip\r\n")),
                            withBodyLimit(1 << 20), std::nullopt,
                            "longer than 1048576 bytes once unpacked"},
                // Interim replies: a few are passed over, an endless stream is no answer.
                HostileCase{"InterimRepliesUpToTheBound",
                            interimRepliesThen(8, httpReply(200, "OK.")), shortHttpOptions(), "OK.",
                            ""},
                HostileCase{"InterimRepliesPastTheBound",
                            interimRepliesThen(9, httpReply(200, "OK.")), shortHttpOptions(),
                            std::nullopt, "more than 8 interim replies"},
                HostileCase{"EndlessInterimReplies", interimRepliesThen(100'000, ""),
                            shortHttpOptions(), std::nullopt, "interim replies"},
                // Silence is counted from the last byte, not from the start of the head.
                HostileCase{"HeadTrickledWithinTheSilence", trickled(httpReply(200, "OK."), 30ms),
                            [] {
                                HttpOptions options = shortHttpOptions();
                                options.dataTimeout = 600ms;
                                return options;
                            }(),
                            "OK.", ""},
                // A peer that never falls silent still cannot hold a GET for ever.
                HostileCase{"HeadTrickledPastItsBound", trickled(httpReply(200, "OK."), 30ms),
                            withPaceBounds(), std::nullopt,
                            "the reply's head did not come within 300 ms"},
                HostileCase{
                    "InterimRepliesTrickledPastTheHeadsBound",
                    HttpAnswer()
                        .send("HTTP/1.1 100 Continue\r\n\r\n")
                        .pause(200ms)
                        .send("HTTP/1.1 100 Continue\r\n\r\n")
                        .pause(200ms)
                        .send(httpReply(200, "OK.")),
                    withPaceBounds(), std::nullopt, "head did not come within"},
                HostileCase{
                    "FramedBodyBelowTheFloorRate",
                    paced(httpHead(200, "Content-Length: 100\r\n"), std::string(100, 'a'), 1, 30ms),
                    withPaceBounds(), std::nullopt,
                    "the body came slower than 100 bytes a second over 300 ms"},
                HostileCase{"UnframedBodyBelowTheFloorRate",
                            paced(httpHead(200), std::string(100, 'a'), 1, 30ms).close(),
                            withPaceBounds(), std::nullopt,
                            "the body came slower than 100 bytes a second over 300 ms"},
                HostileCase{"BodyAboveTheFloorRateForSeveralWindows",
                            paced(httpHead(200, "Content-Length: 800\r\n"), std::string(800, 'a'),
                                  20, 30ms),
                            withPaceBounds(), std::string(800, 'a'), ""},
                // A body that only its end frames must end in order.
                HostileCase{"ResetInsideAnUnframedBody",
                            HttpAnswer().send(httpHead(200) + "OK.Cred").pause(100ms).reset(),
                            shortHttpOptions(), std::nullopt,
                            "broke before the reply was complete"},
                // The page's own declaration is looked for in one pass, however it is written.
                HostileCase{"ManyUnclosedMetaTags",
                            HttpAnswer().send(httpReply(200, kPage, "Content-Type: text/html\r\n")),
                            shortHttpOptions(), "\u201C" + kPage.substr(1), ""},
                HostileCase{
                    "ManyCharsetsInOneLongTag",
                    HttpAnswer().send(httpReply(200, kCharsetsPage, "Content-Type: text/html\r\n")),
                    shortHttpOptions(), "\u201C" + kCharsetsPage.substr(1), ""}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// --- Memory -------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define QUILLORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORA_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef QUILLORA_ADDRESS_SANITIZER

std::string gzipHead(std::size_t length) {
    return "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(length) + "\r\n";
}

// The address space a process holds now.
std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs the GET in a child process that may take only `headroom` more address space than
// it starts with: a client that held what the peer sends would be refused its memory.
// The child's exit status: 0 for a failure whose words hold `failure`, 1 otherwise.
int getInSmallAddressSpace(const std::string& url, const HttpOptions& options, std::size_t headroom,
                           const std::string& failure) {
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t limit = addressSpaceInUse() + headroom;
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_AS, &bound);
        HttpClient client(options);
        const bool failedAtTheLimit =
            !client.get(url) && client.lastError().find(failure) != std::string::npos;
        if (!failedAtTheLimit) {
            fprintf(stderr, "%s\n", client.lastError().c_str());
        }
        _exit(failedAtTheLimit ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HostilePeerMemory, StaysNearTheBodyLimitWhateverThePeerSends) {
    constexpr std::size_t kBodyLimit = 16 << 20;
    constexpr std::size_t kHeadroom = 96 << 20;
    // Four times the limit, sent as fast as the client takes it.
    const auto stream = [](std::string head, const std::string& block) {
        HttpAnswer answer = HttpAnswer().send(std::move(head));
        for (int i = 0; i < 16; ++i) {
            answer.send(block);
        }
        return answer;
    };
    const std::string block(4 << 20, 'a');
    const std::string bomb = gzipBomb(1 << 20, 1024);  // a GiB once unpacked
    const std::string bodyLimit = "longer than " + std::to_string(kBodyLimit) + " bytes";
    const std::string lineLimit = "trailer is longer than 65536 bytes";
    const std::string chunked = httpHead(200, "Transfer-Encoding: chunked\r\n");
    struct Case {
        std::string name;
        std::function<HttpAnswer()> answer;
        std::string failure;
    };
    const std::vector<Case> cases{
        {"announced",
         [] { return HttpAnswer().send(httpHead(200, "Content-Length: 30000000000\r\n")); },
         bodyLimit},
        {"unframed", [&] { return stream(httpHead(200), block); }, bodyLimit},
        {"chunked", [&] { return stream(chunked, "400000\r\n" + block + "\r\n"); }, bodyLimit},
        {"gzip", [&] { return HttpAnswer().send(httpHead(200, gzipHead(bomb.size())) + bomb); },
         bodyLimit},
        {"gzip twice",
         [&] {
             const std::string packed = gzipped(bomb);
             return HttpAnswer().send(
                 httpHead(200, "Content-Encoding: gzip\r\n" + gzipHead(packed.size())) + packed);
         },
         bodyLimit},
        // Neither counts towards the body: only the reader's own bound stops them.
        {"endless chunk extension", [&] { return stream(chunked + "1;", block); }, lineLimit},
        {"endless trailer", [&] { return stream(chunkedUpToTheTrailer(), fillerFields(4 << 20)); },
         lineLimit},
    };
    // The time-outs as they ship: a loaded machine may be slow to send, and no case here
    // waits for one.
    HttpOptions options;
    options.maxBodyBytes = kBodyLimit;
    for (const Case& c : cases) {
        HttpTestServer server("127.0.0.20");
        server.answerAnyOther(c.answer());
        EXPECT_EQ(getInSmallAddressSpace(server.url("/x"), options, kHeadroom, c.failure), 0)
            << c.name;
    }
}

#else

TEST(HostilePeerMemory, StaysNearTheBodyLimitWhateverThePeerSends) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any small limit";
}

#endif

}  // namespace
}  // namespace quillora::net
