#include "net/http_reply.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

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
    explicit IdentityDecoder(std::size_t limit) : ContentDecoder(limit, nullptr) {}
    bool transforms() const override { return false; }
    bool feed(std::string_view bytes, std::string& out) override { return pass(bytes, out); }
    bool finish(std::string&) override { return true; }
};

// The members of a gzip file, unpacked one after the other as their bytes come.
class GzipDecoder final : public ContentDecoder {
public:
    GzipDecoder(std::size_t limit, std::unique_ptr<ContentDecoder> next)
        : ContentDecoder(limit, std::move(next)) {
        if (inflateInit2(&stream_, kGzipWindowBits) == Z_OK) {
            initialised_ = true;
        }
    }
    ~GzipDecoder() override {
        if (initialised_) {
            inflateEnd(&stream_);
        }
    }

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
        do {
            if (memberEnded_) {
                // Another member follows, as when gzip files are simply concatenated.
                if (inflateReset(&stream_) != Z_OK) {
                    return fail("the gzip body could not be unpacked");
                }
                memberEnded_ = false;
            }
            stream_.next_out = reinterpret_cast<Bytef*>(chunk_.data());
            stream_.avail_out = static_cast<uInt>(chunk_.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (!pass({chunk_.data(), chunk_.size() - stream_.avail_out}, out)) {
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

    bool finish(std::string& out) override {
        // A reply without a body (a 204, say) may still name its coding.
        if (fed_ && !memberEnded_) {
            return fail("the gzip body is cut short");
        }
        return finishNext(out);
    }

private:
    z_stream stream_{};
    bool initialised_ = false;
    bool fed_ = false;
    bool memberEnded_ = false;
    // What one inflate call gives, handed on before the next; here rather than on the
    // stack, as the layers of a chain call one another.
    std::array<char, 16384> chunk_;
};

// The items of a comma-separated header list, with the blanks around them and the empty
// ones left out, as repeated fields joined with commas read the same as one.
std::vector<std::string_view> listItems(std::string_view list) {
    std::vector<std::string_view> items;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (const std::string_view item = trimmedOws(list.substr(0, comma)); !item.empty()) {
            items.push_back(item);
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return items;
}

bool isGzip(std::string_view coding) {
    return equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip");
}

}  // namespace

bool ContentDecoder::pass(std::string_view bytes, std::string& out) {
    if (bytes.size() > limit_ - std::min(limit_, given_)) {
        return fail("the body is longer than " + std::to_string(limit_) + " bytes" +
                    (transforms() ? " once unpacked" : ""));
    }
    given_ += bytes.size();
    if (!next_) {
        out.append(bytes);
        return true;
    }
    return next_->feed(bytes, out) || fail(next_->problem());
}

bool ContentDecoder::finishNext(std::string& out) {
    return !next_ || next_->finish(out) || fail(next_->problem());
}

std::variant<std::unique_ptr<ContentDecoder>, std::string> ContentDecoder::forCodings(
    std::string_view transferEncoding, bool chunked, std::string_view contentEncoding,
    std::size_t limit) {
    std::vector<std::string_view> transfer = listItems(transferEncoding);
    const bool endsChunked = !transfer.empty() && equalsIgnoringCase(transfer.back(), "chunked");
    if (endsChunked != chunked) {
        return std::string("the transfer coding \"chunked\" is not the last one");
    }
    if (chunked) {
        transfer.pop_back();
    }
    // In the order they are built, from the last layer to undo, the first content coding
    // listed, out to the one that takes the bytes as they come, the last transfer coding.
    struct Coding {
        std::string_view name;
        bool transfer;
    };
    std::vector<Coding> codings;
    for (const std::string_view name : listItems(contentEncoding)) {
        codings.push_back({name, false});
    }
    for (const std::string_view name : transfer) {
        codings.push_back({name, true});
    }
    // Every coding is looked at before any decoder is made, so that a head naming
    // thousands costs no zlib state.
    int layers = 0;
    for (const Coding& coding : codings) {
        if (equalsIgnoringCase(coding.name, "identity")) {
            continue;
        }
        if (coding.transfer && equalsIgnoringCase(coding.name, "chunked")) {
            return std::string("the transfer coding \"chunked\" is not the last one");
        }
        if (!isGzip(coding.name)) {
            return std::string("the body's ") + (coding.transfer ? "transfer" : "content") +
                   " coding \"" + std::string(coding.name) + "\" could not be undone";
        }
        if (++layers > kMaxStackedCodings) {
            return "the body carries more than " + std::to_string(kMaxStackedCodings) + " codings";
        }
    }
    std::unique_ptr<ContentDecoder> chain;
    for (const Coding& coding : codings) {
        if (isGzip(coding.name)) {
            chain = std::make_unique<GzipDecoder>(limit, std::move(chain));
        }
    }
    if (!chain) {
        return std::make_unique<IdentityDecoder>(limit);
    }
    return chain;
}

std::optional<std::string> decodeContent(std::string body, std::string_view contentEncoding,
                                         std::size_t limit) {
    auto made = ContentDecoder::forCodings("", false, contentEncoding, limit);
    auto* decoder = std::get_if<std::unique_ptr<ContentDecoder>>(&made);
    if (!decoder) {
        return std::nullopt;
    }
    if (!(*decoder)->transforms()) {
        return body.size() <= limit ? std::optional(std::move(body)) : std::nullopt;
    }
    std::string out;
    if (!(*decoder)->feed(body, out) || !(*decoder)->finish(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace quillora::net
