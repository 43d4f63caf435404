#include "net/http_reply.h"

#include <zlib.h>

#include <algorithm>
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

namespace {

// 16 + MAX_WBITS: a gzip wrapper, not a raw or zlib stream.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

class IdentityDecoder final : public ContentDecoder {
public:
    explicit IdentityDecoder(std::size_t limit) : ContentDecoder(limit) {}
    bool transforms() const override { return false; }
    bool feed(std::string_view bytes, std::string& out) override { return append(bytes, out); }
    bool finish(std::string&) override { return true; }
};

// The members of a gzip file, unpacked one after the other as their bytes come.
class GzipDecoder final : public ContentDecoder {
public:
    explicit GzipDecoder(std::size_t limit) : ContentDecoder(limit) {
        if (inflateInit2(&stream_, kGzipWindowBits) == Z_OK) {
            initialised_ = true;
        }
    }
    ~GzipDecoder() override {
        if (initialised_) {
            inflateEnd(&stream_);
        }
    }
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    bool transforms() const override { return true; }

    bool feed(std::string_view bytes, std::string& out) override {
        if (!initialised_) {
            return fail("the gzip decoder could not be set up");
        }
        if (bytes.empty()) {
            return true;
        }
        fed_ = true;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        std::array<char, 16384> chunk;
        do {
            if (memberEnded_) {
                // Another member follows, as when gzip files are simply concatenated.
                if (inflateReset(&stream_) != Z_OK) {
                    return fail("the gzip body could not be unpacked");
                }
                memberEnded_ = false;
            }
            stream_.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream_.avail_out = static_cast<uInt>(chunk.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (!append({chunk.data(), chunk.size() - stream_.avail_out}, out)) {
                return false;
            }
            if (result == Z_STREAM_END) {
                memberEnded_ = true;
            } else if (result == Z_BUF_ERROR && stream_.avail_in == 0) {
                break;  // all taken; the rest of the member is still to come
            } else if (result != Z_OK) {
                return fail("the gzip body is damaged");
            }
        } while (stream_.avail_in > 0 || (stream_.avail_out == 0 && !memberEnded_));
        return true;
    }

    bool finish(std::string&) override {
        // A reply without a body (a 204, say) may still name its coding.
        return !fed_ || memberEnded_ || fail("the gzip body is cut short");
    }

private:
    z_stream stream_{};
    bool initialised_ = false;
    bool fed_ = false;
    bool memberEnded_ = false;
};

}  // namespace

bool ContentDecoder::append(std::string_view bytes, std::string& out) {
    if (bytes.size() > limit_ - std::min(limit_, out.size())) {
        return fail("the body is longer than " + std::to_string(limit_) + " bytes" +
                    (transforms() ? " once unpacked" : ""));
    }
    out.append(bytes);
    return true;
}

std::unique_ptr<ContentDecoder> ContentDecoder::forCoding(std::string_view contentEncoding,
                                                          std::size_t limit) {
    const std::string_view coding = trimmedOws(contentEncoding);
    if (coding.empty() || equalsIgnoringCase(coding, "identity")) {
        return std::make_unique<IdentityDecoder>(limit);
    }
    if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
        return std::make_unique<GzipDecoder>(limit);
    }
    return nullptr;
}

std::optional<std::string> decodeContent(std::string body, std::string_view contentEncoding,
                                         std::size_t limit) {
    std::unique_ptr<ContentDecoder> decoder = ContentDecoder::forCoding(contentEncoding, limit);
    if (!decoder) {
        return std::nullopt;
    }
    if (!decoder->transforms()) {
        return body.size() <= limit ? std::optional(std::move(body)) : std::nullopt;
    }
    std::string out;
    if (!decoder->feed(body, out) || !decoder->finish(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace quillora::net
