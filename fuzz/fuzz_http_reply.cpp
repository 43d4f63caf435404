// Feeds arbitrary bytes, as a server on the path could send them, through the reading of
// an HTTP reply: status line, header, interim replies, framing, gzip, the end of the
// connection, then the charset rules that make text of the body. Nothing may read out of
// bounds, throw, or hold more body than the limit allows.
//
// The first byte chooses how the connection ends and where the bytes are cut into reads,
// so that every split of a head or a chunk gets tried.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "net/http_reply.h"
#include "net/http_reply_reader.h"
#include "net/http_request.h"
#include "net/http_text.h"

namespace {

using quillora::net::ReplyReader;

constexpr std::size_t kBodyLimit = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t control = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    static constexpr ReplyReader::End kEnds[] = {ReplyReader::End::Closed, ReplyReader::End::Reset,
                                                 ReplyReader::End::Silent};
    const ReplyReader::End end = kEnds[control % 3];
    const std::size_t piece = 1 + (control >> 2);  // 1 to 64 bytes a read

    quillora::net::HttpOptions options;
    options.maxBodyBytes = kBodyLimit;
    ReplyReader reader(options);
    while (!bytes.empty() && reader.state() == ReplyReader::State::NeedMore) {
        const auto space = reader.space();
        const std::size_t count = std::min({bytes.size(), piece, space.size()});
        std::memcpy(space.data(), bytes.data(), count);
        bytes.remove_prefix(count);
        reader.received(count);
    }
    reader.ended(end);

    if (reader.state() == ReplyReader::State::Failed) {
        if (reader.problem().empty()) {
            std::abort();
        }
        return 0;
    }
    if (reader.state() != ReplyReader::State::Done) {
        std::abort();
    }
    quillora::net::HttpReply& reply = reader.reply();
    if (reply.body.size() > kBodyLimit) {
        std::abort();
    }
    if (!reply.location.empty()) {
        (void)quillora::net::resolveRedirect("http://fax.example.com/mobile/a.asp?b=1",
                                             reply.location);
    }
    const auto text = quillora::net::bodyText(std::move(reply.body), reply.contentType);
    if (!text || text->find('\0') != std::string::npos) {
        std::abort();
    }
    return 0;
}
