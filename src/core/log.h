#pragma once

// Diagnostic log lines, one per step of interest, to standard error. No line ever
// holds a password: callers mask it with maskSecret before they log.

#include <functional>
#include <string>
#include <string_view>

namespace quillora {

void logLine(std::string_view line);

// Replaces where lines go (tests collect them); an empty sink restores standard error.
using LogSink = std::function<void(std::string_view)>;
void setLogSink(LogSink sink);

// `text` with every occurrence of `secret`, in its plain and in its query-encoded
// form, replaced by a mask. An empty secret masks nothing.
std::string maskSecret(std::string_view text, std::string_view secret);

}  // namespace quillora
