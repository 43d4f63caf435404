#include "net/http_reply.h"

#include <zlib.h>

#include <array>

#include "net/http_ascii.h"

namespace quillora::net {

StatusOutcome statusOutcome(unsigned status) {
    if (status >= 100 && status < 200) {
        return StatusOutcome::PassOver;
    }
    if (status == 301 || status == 302) {
        return StatusOutcome::Redirect;
    }
    if (status >= 200 && status < 300) {
        return StatusOutcome::Text;
    }
    if (status == 401 || status < 400) {
        return StatusOutcome::Failure;
    }
    return StatusOutcome::TextIfNotEmpty;
}

std::optional<std::chrono::milliseconds> unframedBodySilence(unsigned status,
                                                             const HttpOptions& options) {
    if (status >= 200 && status < 300) {
        return options.unframedBodySilence;
    }
    if (status == 500) {
        return options.unframedErrorBodySilence;
    }
    return std::nullopt;
}

std::optional<std::string> decodeContent(std::string body, std::string_view contentEncoding) {
    const std::string_view coding = trimmedOws(contentEncoding);
    if (coding.empty() || equalsIgnoringCase(coding, "identity")) {
        return body;
    }
    if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
        // A reply without a body (a 204, say) may still name its coding.
        return body.empty() ? std::optional<std::string>(body) : gunzip(body);
    }
    return std::nullopt;
}

std::optional<std::string> gunzip(std::string_view packed) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip wrapper, not a raw or zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::string unpacked;
    std::array<char, 16384> chunk;
    int result = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        unpacked.append(chunk.data(), chunk.size() - stream.avail_out);
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                break;
            }
            // Another member follows, as when gzip files are simply concatenated.
            if (inflateReset(&stream) != Z_OK) {
                break;
            }
            continue;
        }
        if (result != Z_OK) {
            break;  // damaged, or cut short (Z_BUF_ERROR once the input runs out)
        }
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    return unpacked;
}

}  // namespace quillora::net
