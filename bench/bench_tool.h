#pragma once

// What the benchmarks' small client programs share: their command line, the clock
// around their work, and the request header lines of the service's HTTP client, so
// that the references send the same bytes as the client they are compared with.
//
// Every tool prints the seconds its work took as the last line of its standard output
// ("elapsed 0.123456"); bench_lib.sh takes that figure, which leaves process start-up
// and library loading out of the comparison.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quillora::bench {

// The header lines that the service's HTTP client sends after its request line, apart
// from "Host", in its order.
inline constexpr std::string_view kServiceHeaderLines[] = {
    "Accept: */*",
    "Accept-Encoding: gzip",
    "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7",
    "Accept-Language: en-us,en;q=0.5",
    "User-Agent: Quillora/0.1.0",
    "Connection: Keep-Alive",
};

// The command line of the fetch tools: GET URL-PREFIX followed by the number of the
// request, COUNT times one after the other, each on a new connection; with
// EXPECTED-BYTES every reply's body must be that long.
struct FetchArgs {
    std::string prefix;
    int count = 0;
    long long expectedBytes = -1;

    std::string url(int n) const { return prefix + std::to_string(n); }
    bool accepts(std::size_t bodyBytes) const {
        return expectedBytes < 0 || static_cast<long long>(bodyBytes) == expectedBytes;
    }
};

inline FetchArgs fetchArgs(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s URL-PREFIX COUNT [EXPECTED-BYTES]\n", argv[0]);
        std::exit(2);
    }
    return {argv[1], std::atoi(argv[2]), argc == 4 ? std::atoll(argv[3]) : -1};
}

// "http://host:port/path?query" split into its parts; the port is 80 when it is missing.
struct HttpTarget {
    std::string host;
    std::string port = "80";
    std::string pathAndQuery = "/";
};

inline HttpTarget httpTarget(std::string_view url) {
    HttpTarget target;
    url.remove_prefix(url.find("://") + 3);
    const std::size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    if (slash != std::string_view::npos) {
        target.pathAndQuery = std::string(url.substr(slash));
    }
    const std::size_t colon = authority.rfind(':');
    target.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        target.port = std::string(authority.substr(colon + 1));
    }
    return target;
}

// The command line of the upload tools.
struct UploadArgs {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::string localPath;
    std::string remoteName;
};

inline UploadArgs uploadArgs(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD LOCAL_PATH REMOTE_NAME\n", argv[0]);
        std::exit(2);
    }
    return {argv[1], argv[2], argv[3], argv[4], argv[5], argv[6]};
}

// The block in which the service's FTP client reads and sends a file; the references
// use the same.
inline constexpr std::size_t kUploadBlockSize = 256 * 1024;

class Stopwatch {
public:
    // Prints the seconds since the stopwatch was made, as the tool's last line.
    void report() const {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        std::printf("elapsed %.6f\n", elapsed.count());
        std::fflush(stdout);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Exits with status 1 and a message on standard error: the measurement is void.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// A listening socket on `address` (IPv4) and an ephemeral port, which goes to `port`.
inline int listenOn(const std::string& address, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, 128) != 0) {
        fail("cannot listen on " + address);
    }
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return fd;
}

}  // namespace quillora::bench
