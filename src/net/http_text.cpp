#include "net/http_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "net/http_ascii.h"
#include "net/utf8.h"

namespace quillora::net {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLastResortCharset = "windows-1252";
// ICU counts in int32_t, and a reply the client waits for is never near this size.
constexpr std::size_t kMaxConvertedBytes = 256 * 1024 * 1024;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

bool hasBytesOutsideAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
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

// The bytes in `charset`, as UTF-8; nothing when ICU does not know the charset or the
// bytes are not valid in it, so that the caller can fall back to the next candidate.
std::optional<std::string> toUtf8(std::string_view bytes, const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    // A warning such as U_AMBIGUOUS_ALIAS_WARNING still gives a working converter.
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    if (bytes.size() > kMaxConvertedBytes) {
        return std::nullopt;
    }
    if (readsAsciiAsItself(converter.get()) && !hasBytesOutsideAscii(bytes)) {
        return std::string(bytes);
    }
    if (ucnv_getType(converter.get()) == UCNV_UTF8) {
        return isWellFormedUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    }
    // Two UTF-16 units a byte suffice for nearly every charset; the rest are measured.
    std::vector<UChar> units(bytes.size() * 2 + 1);
    int32_t unitCount = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        unitCount = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
        units.resize(static_cast<std::size_t>(unitCount) + 1);
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string utf8(static_cast<std::size_t>(unitCount) * 3, '\0');
    int32_t utf8Length = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8Length, units.data(),
                unitCount, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    utf8.resize(static_cast<std::size_t>(utf8Length));
    return utf8;
}

std::string_view mediaType(std::string_view contentType) {
    return trimmedOws(contentType.substr(0, contentType.find(';')));
}

// A charset name as it follows "charset=" in a header or a tag, without quotes.
std::string charsetToken(std::string_view text) {
    text = trimmedOws(text);
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        const char quote = text.front();
        text.remove_prefix(1);
        text = text.substr(0, text.find(quote));
    }
    const auto end = text.find_first_of(" \t;,\"'>/");
    return std::string(trimmedOws(text.substr(0, end)));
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
    for (std::size_t tag = findIgnoringCase(html, "<meta"); tag != std::string_view::npos;
         tag = findIgnoringCase(html, "<meta", tag + 1)) {
        const std::string_view inside = html.substr(tag, html.find('>', tag) - tag);
        // Both forms carry "charset" then "=": as an attribute of its own, or inside the
        // content attribute's media type.
        for (std::size_t at = findIgnoringCase(inside, "charset"); at != std::string_view::npos;
             at = findIgnoringCase(inside, "charset", at + 1)) {
            std::string_view rest = trimmedOws(inside.substr(at + 7));
            if (rest.starts_with('=')) {
                std::string charset = charsetToken(rest.substr(1));
                if (!charset.empty()) {
                    return charset;
                }
            }
        }
    }
    return {};
}

std::string bodyText(std::string_view body, std::string_view contentType) {
    std::optional<std::string> text;
    if (body.size() > kUtf8ByteOrderMark.size() && body.starts_with(kUtf8ByteOrderMark)) {
        // The mark says how to read the bytes; it is not part of the text.
        text = toUtf8(body.substr(kUtf8ByteOrderMark.size()), "UTF-8");
    } else {
        std::string charset = contentTypeCharset(contentType);
        if (charset.empty() && equalsIgnoringCase(mediaType(contentType), "text/html") &&
            hasBytesOutsideAscii(body)) {
            charset = htmlDeclaredCharset(body);
        }
        if (!charset.empty()) {
            text = toUtf8(body, charset);
        }
    }
    if (!text) {
        // ICU maps every byte of windows-1252, the five unassigned ones to C1 controls,
        // so this never fails.
        text = toUtf8(body, kLastResortCharset).value_or(std::string());
    }
    std::replace(text->begin(), text->end(), '\0', ' ');
    return std::move(*text);
}

}  // namespace quillora::net
