// Quillora's side of the HTTP benchmarks: COUNT service requests one after the other, as
// the client makes them, each through fetchServiceReply with a fresh HTTP client and
// connection. Exits with 1 at the first request that fails or whose reply has the
// wrong length.
//
//   http_bench_fetch URL-PREFIX COUNT [EXPECTED-BYTES]

#include <string>

#include "bench_tool.h"
#include "core/service_transport.h"

int main(int argc, char** argv) {
    using namespace quillora::bench;
    const FetchArgs args = fetchArgs(argc, argv);
    const quillora::net::HttpOptions options;
    const Stopwatch stopwatch;
    for (int n = 1; n <= args.count; ++n) {
        const auto reply = quillora::fetchServiceReply(args.url(n), "", options);
        if (!reply) {
            fail("request " + std::to_string(n) + " failed");
        }
        if (!args.accepts(reply->size())) {
            fail("reply " + std::to_string(n) + " has " + std::to_string(reply->size()) + " bytes");
        }
    }
    stopwatch.report();
    return 0;
}
