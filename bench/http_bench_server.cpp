// The loopback web server of the HTTP benchmarks. Each connection gets a thread of its
// own (a web view's connection that never sends a request must not hold up the one
// measured): it reads the request's head, writes a reply prepared at start from memory
// in one go, and closes, as the service's server does for a client that keeps no
// connection. Nothing is copied or built per request, so the clients, not the server,
// set the pace.
//
//   http_bench_server [--address A] [--body PATH BYTES]... [--file PATH FILE]...
//
// A request for PATH (its target without the query) gets a text body of BYTES ASCII
// bytes, or FILE's bytes; any other request gets a short credit reply. Prints
// "listening ADDRESS PORT" once it accepts connections; runs until it is killed.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "bench_tool.h"

namespace {

std::string reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string textOfLength(std::size_t bytes) {
    static constexpr std::string_view line =
        "Quillora benchmark body: plain ASCII text, as a service reply is.\n";
    std::string body;
    body.reserve(bytes);
    while (body.size() < bytes) {
        body.append(line.substr(0, bytes - body.size()));
    }
    return body;
}

std::string fileContents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        quillora::bench::fail(std::string("cannot read ") + path);
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The request's target without its query, once the head has arrived; empty when the
// client went away first.
std::string readRequestPath(int fd) {
    std::string head;
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0) {
            return {};
        }
        head.append(chunk, static_cast<std::size_t>(count));
    }
    const std::size_t start = head.find(' ') + 1;
    const std::size_t end = head.find_first_of(" ?", start);
    return head.substr(start, end - start);
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return;  // the client went away; the next one is served all the same
        }
        sent += static_cast<std::size_t>(count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    std::map<std::string, std::string> replies;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (option == "--body" && i + 2 < argc) {
            replies[argv[i + 1]] = reply(textOfLength(std::stoull(argv[i + 2])));
            i += 2;
        } else if (option == "--file" && i + 2 < argc) {
            replies[argv[i + 1]] = reply(fileContents(argv[i + 2]));
            i += 2;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--address A] [--body PATH BYTES]... [--file PATH FILE]...\n",
                         argv[0]);
            return 2;
        }
    }
    const std::string credits = reply("OK.Credits=42");

    std::uint16_t port = 0;
    const int listener = quillora::bench::listenOn(address, port);
    std::printf("listening %s %u\n", address.c_str(), port);
    std::fflush(stdout);

    while (true) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::thread([fd, &replies, &credits] {
            const std::string path = readRequestPath(fd);
            if (!path.empty()) {
                const auto found = replies.find(path);
                writeAll(fd, found == replies.end() ? credits : found->second);
            }
            ::close(fd);
        }).detach();
    }
}
