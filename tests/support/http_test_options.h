#pragma once

// HTTP client options for tests: limits far above what a loopback answer takes, yet short
// enough that a test which runs into one still ends quickly.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace quillora::testing {

inline net::HttpOptions shortHttpOptions() {
    using namespace std::chrono_literals;
    net::HttpOptions options;
    options.connectTimeout = 2s;
    options.dataTimeout = 2s;
    options.unframedBodySilence = 2s;
    options.unframedErrorBodySilence = 2s;
    return options;
}

// Whether a GET came to what it must: `expected` when that is text, otherwise a failure
// whose last error holds `failure`.
inline ::testing::AssertionResult gaveTextOrFailed(const std::optional<std::string>& text,
                                                   const net::HttpClient& client,
                                                   const std::optional<std::string>& expected,
                                                   const std::string& failure) {
    if (expected ? text == expected
                 : !text && client.lastError().find(failure) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << (text ? "gave " + std::to_string(text->size()) + " bytes of text"
                    : "failed: " + client.lastError())
           << "; expected " << (expected ? "text" : "a failure saying \"" + failure + "\"");
}

}  // namespace quillora::testing
