/*
 * Installs a log sink that appends each line to lines while the object lives, and replaces it with
 * an empty sink on destruction; contains and joined read the collected lines.
 */
#pragma once

// Collects the log lines written while it lives.

#include <algorithm>
#include <string>
#include <vector>

#include "core/log.h"

namespace quillora::testing {

class LogCapture {
public:
    LogCapture() {
        setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    // Copies are deleted because the installed sink captures this.
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(std::string_view fragment) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(fragment) != std::string::npos;
        });
    }
    std::string joined() const {
        std::string all;
        for (const std::string& line : lines) {
            all += line + "\n";
        }
        return all;
    }

    std::vector<std::string> lines;
};

}  // namespace quillora::testing
