#pragma once

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillora::net {

// True when `bytes` are well-formed UTF-8: no overlong forms, no surrogates, nothing
// cut short. ICU indexes in int32_t, so a long text is checked a window at a time, each
// window ending early enough that no sequence is cut by its edge.
inline bool isWellFormedUtf8(std::string_view bytes) {
    constexpr std::size_t kWindow = std::size_t{1} << 30;
    constexpr int32_t kLongestSequence = 4;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t window = std::min(bytes.size() - offset, kWindow);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
        const auto length = static_cast<int32_t>(window);
        const bool last = offset + window == bytes.size();
        const int32_t stop = last ? length : length - kLongestSequence;
        int32_t i = 0;
        while (i < stop) {
            // Nearly every reply is ASCII: eight such bytes are passed at a time.
            std::uint64_t word;
            if (i + 8 <= stop && (std::memcpy(&word, data + i, sizeof word), true) &&
                (word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
            UChar32 c;
            U8_NEXT(data, i, length, c);
            if (c < 0) {
                return false;
            }
        }
        offset += static_cast<std::size_t>(i);
    }
    return true;
}

}  // namespace quillora::net
