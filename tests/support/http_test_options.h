#pragma once

// HTTP client options for tests: limits far above what a loopback answer takes, yet short
// enough that a test which runs into one still ends quickly.

#include <chrono>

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

}  // namespace quillora::testing
