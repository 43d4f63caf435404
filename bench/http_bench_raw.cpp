// The limit of the service-request benchmark: the same GETs as http_bench_fetch done
// with nothing but sockets. Each request opens a connection, writes the same request
// bytes as the service's client in one write, reads until the server closes and
// checks the status line: what no HTTP client can undercut on this machine.
//
//   http_bench_raw URL-PREFIX COUNT [EXPECTED-BYTES]

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bench_tool.h"

namespace {

std::string get(const addrinfo& address, const std::string& request) {
    const int fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (fd < 0 || ::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        quillora::bench::fail("cannot connect");
    }
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        quillora::bench::fail("cannot send");
    }
    std::string reply;
    char chunk[16384];
    ssize_t count = 0;
    while ((count = ::read(fd, chunk, sizeof chunk)) > 0) {
        reply.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillora::bench;
    const FetchArgs args = fetchArgs(argc, argv);
    const HttpTarget target = httpTarget(args.prefix);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* resolved = nullptr;
    if (::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &resolved) != 0) {
        fail("cannot resolve " + target.host);
    }
    std::string headerLines;
    for (const std::string_view line : kServiceHeaderLines) {
        headerLines.append(line).append("\r\n");
    }
    const std::string host = "Host: " + target.host + ":" + target.port + "\r\n";

    const Stopwatch stopwatch;
    for (int n = 1; n <= args.count; ++n) {
        const std::string request = "GET " + target.pathAndQuery + std::to_string(n) +
                                    " HTTP/1.1\r\n" + headerLines + host + "\r\n";
        const std::string reply = get(*resolved, request);
        const std::size_t head = reply.find("\r\n\r\n");
        if (!reply.starts_with("HTTP/1.1 200 ") || head == std::string::npos) {
            fail("request " + std::to_string(n) + " failed");
        }
        if (!args.accepts(reply.size() - head - 4)) {
            fail("reply " + std::to_string(n) + " has the wrong length");
        }
    }
    stopwatch.report();
    ::freeaddrinfo(resolved);
    return 0;
}
