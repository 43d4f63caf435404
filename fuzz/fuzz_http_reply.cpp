// Feeds arbitrary bytes, as a server on the path could send them, through the reading of
// an HTTP reply: status line, header, interim replies, framing, chunk extensions and
// trailers, stacked transfer and content codings, the end of the connection, then the
// charset rules that make text of the body. Nothing may read out of bounds, throw, or
// hold more body than the limit allows.
//
// The first byte chooses how the connection ends and where the bytes are cut into reads,
// so that every split of a head or a chunk gets tried. The second chooses what the rest
// is: with 0, the reply as the server sends it. Otherwise the harness writes the head
// itself, with the Transfer-Encoding and Content-Encoding lines the byte picks, and frames
// the rest after the third byte as the body; it can pack that body in every gzip coding
// the head names, and then the reply must come out as exactly those bytes, or fail when
// the head names a coding that cannot be undone: packed bytes are never the body.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Header lines a reply may carry, with how many gzip layers they name and whether they
// can be undone at all.
struct Codings {
    const char* lines;
    int gzipLayers;
    bool undoable;
    bool chunked = false;
};

constexpr std::array<Codings, 8> kTransfer{{
    {"", 0, true},
    {"Transfer-Encoding: chunked\r\n", 0, true, true},
    {"Transfer-Encoding: gzip, chunked\r\n", 1, true, true},
    {"Transfer-Encoding: x-gzip\r\n", 1, true},
    {"Transfer-Encoding: gzip\r\nTransfer-Encoding: identity, chunked\r\n", 1, true, true},
    {"Transfer-Encoding: chunked, gzip\r\n", 1, false},
    {"Transfer-Encoding: compress, chunked\r\n", 0, false, true},
    {"Transfer-Encoding: gzip, gzip, chunked\r\n", 2, true, true},
}};

constexpr std::array<Codings, 8> kContent{{
    {"", 0, true},
    {"Content-Encoding: gzip\r\n", 1, true},
    {"Content-Encoding: identity, gzip\r\n", 1, true},
    {"Content-Encoding: gzip\r\nContent-Encoding: x-gzip\r\n", 2, true},
    {"Content-Encoding: gzip, br\r\n", 1, false},
    {"Content-Encoding: gzip, gzip, gzip\r\n", 3, true},
    {"Content-Encoding: deflate\r\n", 0, false},
    {"Content-Encoding: , identity ,\r\n", 0, true},
}};

std::string gzipped(std::string_view bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        std::abort();
    }
    std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        std::abort();
    }
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// The body in chunks of `size` bytes, with extensions and a trailer when `extras`; the
// trailer names a coding, which must change nothing.
std::string chunked(std::string_view body, std::size_t size, bool extras) {
    std::string framed;
    char line[32];
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string_view chunk = body.substr(at, size);
        std::snprintf(line, sizeof line, "%zx", chunk.size());
        framed.append(line).append(extras ? ";ext=\"v\";e" : "").append("\r\n");
        framed.append(chunk).append("\r\n");
    }
    framed.append(extras ? "0;last\r\nX-Trailer: t\r\nContent-Encoding: gzip\r\n\r\n"
                         : "0\r\n\r\n");
    return framed;
}

struct Built {
    std::string reply;
    // Whether the reply must give exactly `payload` (or, with `mustFail`, must fail).
    bool mustGivePayload = false;
    bool mustFail = false;
};

Built buildReply(std::uint8_t shape, std::uint8_t chunkSize, std::string_view payload,
                 ReplyReader::End end) {
    const Codings& transfer = kTransfer[shape & 7];
    const Codings& content = kContent[(shape >> 3) & 7];
    const bool extras = (shape & 0x40) != 0;
    const bool pack = (shape & 0x80) != 0;
    const int layers = transfer.gzipLayers + content.gzipLayers;
    std::string body(payload);
    if (pack) {
        for (int i = 0; i < layers; ++i) {
            body = gzipped(body);
        }
    }
    Built built;
    built.reply = std::string("HTTP/1.1 200 OK\r\n") + transfer.lines + content.lines;
    // A Transfer-Encoding without a final "chunked" leaves the body to end at the close;
    // without one, `extras` frames it by Content-Length instead.
    const bool untilClose =
        !transfer.chunked && (!std::string_view(transfer.lines).empty() || !extras);
    if (transfer.chunked) {
        built.reply += "\r\n" + chunked(body, 1 + std::size_t{chunkSize}, extras);
    } else if (!untilClose) {
        built.reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        built.reply += "\r\n" + body;
    }
    const bool undoable =
        transfer.undoable && content.undoable && layers <= quillora::net::kMaxStackedCodings;
    // An empty body framed by its length is no body: the parser is done with the head,
    // and there is nothing to unpack, nor any packed bytes to give back.
    built.mustFail = !undoable && !(!transfer.chunked && !untilClose && body.empty());
    built.mustGivePayload = undoable && pack && payload.size() <= kBodyLimit &&
                            (!untilClose || end != ReplyReader::End::Reset);
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const std::uint8_t shape = data[1];
    static constexpr ReplyReader::End kEnds[] = {ReplyReader::End::Closed, ReplyReader::End::Reset,
                                                 ReplyReader::End::Silent};
    const ReplyReader::End end = kEnds[control % 3];
    const std::size_t piece = 1 + (control >> 2);  // 1 to 64 bytes a read

    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    Built built;
    if (shape == 0) {
        built.reply = rest;
    } else {
        if (rest.empty()) {
            return 0;
        }
        built = buildReply(shape, static_cast<std::uint8_t>(rest.front()), rest.substr(1), end);
    }
    const std::string_view payload = shape == 0 ? rest : rest.substr(1);

    quillora::net::HttpOptions options;
    options.maxBodyBytes = kBodyLimit;
    ReplyReader reader(options);
    std::string_view bytes = built.reply;
    while (!bytes.empty() && reader.state() == ReplyReader::State::NeedMore) {
        const auto space = reader.space();
        const std::size_t count = std::min({bytes.size(), piece, space.size()});
        std::memcpy(space.data(), bytes.data(), count);
        bytes.remove_prefix(count);
        reader.received(count);
    }
    reader.ended(end);

    if (reader.state() == ReplyReader::State::Failed) {
        if (reader.problem().empty() || built.mustGivePayload) {
            std::abort();
        }
        return 0;
    }
    if (reader.state() != ReplyReader::State::Done || built.mustFail) {
        std::abort();
    }
    quillora::net::HttpReply& reply = reader.reply();
    if (reply.body.size() > kBodyLimit || (built.mustGivePayload && reply.body != payload)) {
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
