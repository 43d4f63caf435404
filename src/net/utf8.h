#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace quillora::net {

// True when `bytes` are well-formed UTF-8: no overlong forms, no surrogates, nothing
// cut short.
inline bool isWellFormedUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace quillora::net
