#include "core/log.h"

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
    // The encoded form first: it may contain the plain form of a short secret.
    std::string masked = replaceAll(text, encodeQueryValue(secret), kMask);
    return replaceAll(masked, secret, kMask);
}

}  // namespace quillora
