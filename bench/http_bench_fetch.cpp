// Makes COUNT service requests one after the other, as the client makes them: each through
// fetchServiceReply, with a fresh HTTP client and connection, to URL-PREFIX followed by
// the request's number (1 to COUNT). Exits with 1 at the first request that fails.
//
//   http_bench_fetch URL-PREFIX COUNT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/service_transport.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL-PREFIX COUNT\n", argv[0]);
        return 2;
    }
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    const quillora::net::HttpOptions options;
    for (int n = 1; n <= count; ++n) {
        if (!quillora::fetchServiceReply(prefix + std::to_string(n), std::nullopt, "", options)) {
            return 1;
        }
    }
    return 0;
}
