#include "net/http_text.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "net/http_ascii.h"
#include "net/utf8.h"

namespace quillora::net {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLastResortCharset = "windows-1252";
// ICU counts in int32_t: the bytes go through it in pieces of this size.
constexpr std::size_t kConversionPiece = 1 << 20;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A reply may be a hundred megabytes: eight bytes are looked at a time.
bool hasBytesOutsideAscii(std::string_view bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if ((word & kHighBits) != 0) {
            return true;
        }
    }
    return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// NUL bytes become blanks; memchr finds the first, as there seldom is one.
void blankNulBytes(std::string& text) {
    if (const void* first = std::memchr(text.data(), '\0', text.size())) {
        const auto from =
            static_cast<std::ptrdiff_t>(static_cast<const char*>(first) - text.data());
        std::replace(text.begin() + from, text.end(), '\0', ' ');
    }
}

// Whether the converter reads every ASCII byte as itself, so that ASCII text (nearly
// every reply of the service) needs no conversion at all.
bool readsAsciiAsItself(UConverter* converter) {
    switch (ucnv_getType(converter)) {
        case UCNV_UTF8:
        case UCNV_LATIN_1:
        case UCNV_US_ASCII:
            return true;
        default: {
            UErrorCode status = U_ZERO_ERROR;
            return std::strcmp(ucnv_getName(converter, &status), "ibm-5348_P100-1997") == 0;
        }
    }
}

// `bytes` read in the converter's charset, as UTF-8; nothing when they are not valid in it.
// The conversion streams through a small pivot, so it holds no more than its result.
std::optional<std::string> convertToUtf8(UConverter* from, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    Converter to(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string utf8;
    // Most text grows little on its way to UTF-8; the rest is made room for as it comes.
    utf8.resize(bytes.size() + bytes.size() / 4 + 16);
    std::size_t written = 0;
    std::array<UChar, 4096> pivot;
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    const char* source = bytes.data();
    const char* const sourceEnd = bytes.data() + bytes.size();
    bool reset = true;
    for (;;) {
        const char* pieceEnd =
            source +
            std::min<std::size_t>(static_cast<std::size_t>(sourceEnd - source), kConversionPiece);
        char* target = utf8.data() + written;
        char* const targetEnd =
            target + std::min<std::size_t>(utf8.size() - written, kConversionPiece);
        status = U_ZERO_ERROR;
        ucnv_convertEx(to.get(), from, &target, targetEnd, &source, pieceEnd, pivot.data(),
                       &pivotSource, &pivotTarget, pivot.data() + pivot.size(), reset,
                       pieceEnd == sourceEnd, &status);
        reset = false;
        written = static_cast<std::size_t>(target - utf8.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            if (written == utf8.size()) {
                utf8.resize(utf8.size() + utf8.size() / 2 + 16);
            }
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        if (source == sourceEnd && pivotSource == pivotTarget) {
            break;
        }
    }
    utf8.resize(written);
    return utf8;
}

// The bytes in `charset`, as UTF-8; nothing when ICU does not know the charset or the
// bytes are not valid in it, so that the caller can fall back to the next candidate.
// Bytes that are already what they must become are handed back as they are, uncopied.
std::optional<std::string> toUtf8(std::string&& bytes, std::size_t skip,
                                  const std::string& charset) {
    const std::string_view view = std::string_view(bytes).substr(skip);
    // The service names UTF-8, and falls back on windows-1252 for ASCII: neither needs ICU
    // (whose tables cost a first request a millisecond to load) to hand the bytes back.
    const bool utf8 = equalsIgnoringCase(charset, "utf-8") || equalsIgnoringCase(charset, "utf8");
    if (utf8 || (charset == kLastResortCharset && !hasBytesOutsideAscii(view))) {
        if (utf8 && !isWellFormedUtf8(view)) {
            return std::nullopt;
        }
        bytes.erase(0, skip);
        return std::move(bytes);
    }
    UErrorCode status = U_ZERO_ERROR;
    // A warning such as U_AMBIGUOUS_ALIAS_WARNING still gives a working converter.
    Converter converter(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    const bool asItself = ucnv_getType(converter.get()) == UCNV_UTF8
                              ? isWellFormedUtf8(view)
                              : readsAsciiAsItself(converter.get()) && !hasBytesOutsideAscii(view);
    if (asItself) {
        bytes.erase(0, skip);
        return std::move(bytes);
    }
    if (ucnv_getType(converter.get()) == UCNV_UTF8) {
        return std::nullopt;
    }
    return convertToUtf8(converter.get(), view);
}

std::string_view mediaType(std::string_view contentType) {
    return trimmedOws(contentType.substr(0, contentType.find(';')));
}

// A charset name as it follows "charset=" in a header or a tag, without quotes. The name
// ends at the first blank or delimiter, so only the blanks before it are skipped: the
// text may be the whole rest of a long tag, and it is read no further than the name.
std::string charsetToken(std::string_view text) {
    text = withoutLeadingOws(text);
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        const char quote = text.front();
        text.remove_prefix(1);
        text = text.substr(0, text.find(quote));
    }
    return std::string(text.substr(0, text.find_first_of(" \t;,\"'>/")));
}

}  // namespace

std::string contentTypeCharset(std::string_view contentType) {
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        const std::size_t next = contentType.find(';', semicolon + 1);
        const std::string_view parameter = contentType.substr(
            semicolon + 1,
            next == std::string_view::npos ? std::string_view::npos : next - semicolon - 1);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            equalsIgnoringCase(trimmedOws(parameter.substr(0, equals)), "charset")) {
            return charsetToken(parameter.substr(equals + 1));
        }
        semicolon = next;
    }
    return {};
}

std::string htmlDeclaredCharset(std::string_view html) {
    // One pass over the page: a tag reaches to the next ">", and a "<meta" inside a tag
    // already searched is not searched again; after each "charset" only the blanks that
    // follow it are read. So no byte is looked at more than a few times whatever the page
    // holds, and a page of megabytes takes milliseconds.
    std::size_t from = 0;
    for (std::size_t tag = findIgnoringCase(html, "<meta"); tag != std::string_view::npos;
         tag = findIgnoringCase(html, "<meta", from)) {
        const std::size_t end = html.find('>', tag);
        const std::string_view inside = html.substr(tag, end - tag);
        // Both forms carry "charset" then "=": as an attribute of its own, or inside the
        // content attribute's media type.
        for (std::size_t at = findIgnoringCase(inside, "charset"); at != std::string_view::npos;
             at = findIgnoringCase(inside, "charset", at + 1)) {
            const std::string_view rest = withoutLeadingOws(inside.substr(at + 7));
            if (rest.starts_with('=')) {
                std::string charset = charsetToken(rest.substr(1));
                if (!charset.empty()) {
                    return charset;
                }
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        from = end;
    }
    return {};
}

std::optional<std::string> bodyText(std::string body, std::string_view contentType) {
    std::optional<std::string> text;
    if (body.size() > kUtf8ByteOrderMark.size() && body.starts_with(kUtf8ByteOrderMark)) {
        // The mark says how to read the bytes; it is not part of the text.
        // toUtf8 takes the bytes only when it succeeds; otherwise they are read below.
        text = toUtf8(std::move(body), kUtf8ByteOrderMark.size(), "UTF-8");
    } else {
        std::string charset = contentTypeCharset(contentType);
        if (charset.empty() && equalsIgnoringCase(mediaType(contentType), "text/html") &&
            hasBytesOutsideAscii(body)) {
            charset = htmlDeclaredCharset(body);
        }
        if (!charset.empty()) {
            text = toUtf8(std::move(body), 0, charset);
        }
    }
    if (!text) {
        // ICU maps every byte of windows-1252, the five unassigned ones to C1 controls,
        // so this fails only when ICU itself cannot run.
        text = toUtf8(std::move(body), 0, kLastResortCharset);
    }
    if (text) {
        blankNulBytes(*text);
    }
    return text;
}

}  // namespace quillora::net
