#include "core/log.h"

#include <cctype>
#include <cstdio>
#include <mutex>

#include "core/protocol.h"
#include "core/text.h"

namespace quillora {

namespace {

// Lines may come from the worker that runs a blocking request.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& sink() {
    static LogSink current;
    return current;
}

constexpr std::string_view kMask = "********";

}  // namespace

void logLine(std::string_view line) {
    const std::lock_guard lock(logMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stderr, "Quillora: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

void setLogSink(LogSink newSink) {
    const std::lock_guard lock(logMutex());
    sink() = std::move(newSink);
}

std::string maskSecret(std::string_view text, std::string_view secret) {
    if (secret.empty()) {
        return std::string(text);
    }
    // The encoded forms first: they may contain the plain form of a short secret. A
    // server may echo the encoding with lower-case hex digits.
    const std::string encoded = encodeQueryValue(secret);
    std::string lowerHex = encoded;
    for (std::size_t at = lowerHex.find('%'); at != std::string::npos;
         at = lowerHex.find('%', at + 1)) {
        for (std::size_t digit = at + 1; digit < at + 3 && digit < lowerHex.size(); ++digit) {
            lowerHex[digit] =
                static_cast<char>(std::tolower(static_cast<unsigned char>(lowerHex[digit])));
        }
    }
    std::string masked = replaceAll(text, encoded, kMask);
    masked = replaceAll(masked, lowerHex, kMask);
    return replaceAll(masked, secret, kMask);
}

}  // namespace quillora
