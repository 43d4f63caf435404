// The FTP server of the upload benchmark, on loopback. It serves one client at a time
// (the uploads measured run one after the other), takes any account, offers EPSV,
// counts the bytes of each STOR while throwing them away (read in 1 MiB blocks, so that
// the clients, not the server, set the pace) and answers 226 only once the data
// connection has closed. Each transfer's name and byte count go to standard error, one
// line each ("stored NAME BYTES"), for the benchmark to check that every byte arrived.
//
//   ftp_bench_sink [--address A]
//
// Prints "listening ADDRESS PORT" once it accepts connections; runs until it is killed.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_tool.h"

namespace {

class Session {
public:
    Session(int control, std::string address) : control_(control), address_(std::move(address)) {}

    void run() {
        say("220 benchmark sink ready");
        std::string line;
        while (readLine(line)) {
            const std::string verb = line.substr(0, line.find(' '));
            const std::string argument =
                line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (verb == "USER") {
                say("331 any password will do");
            } else if (verb == "PASS") {
                say("230 logged in");
            } else if (verb == "TYPE") {
                say("200 type set");
            } else if (verb == "SYST") {
                say("215 UNIX Type: L8");
            } else if (verb == "FEAT") {
                say("211-Features:\r\n EPSV\r\n211 End");
            } else if (verb == "PWD") {
                say("257 \"/\" is the current directory");
            } else if (verb == "EPSV") {
                openData();
            } else if (verb == "STOR") {
                store(argument);
            } else if (verb == "QUIT") {
                say("221 bye");
                break;
            } else {
                say("502 not here");
            }
        }
        ::close(control_);
    }

private:
    void say(const std::string& reply) {
        const std::string line = reply + "\r\n";
        ::send(control_, line.data(), line.size(), MSG_NOSIGNAL);
    }

    bool readLine(std::string& line) {
        std::size_t end;
        while ((end = inbox_.find("\r\n")) == std::string::npos) {
            char chunk[1024];
            const ssize_t count = ::read(control_, chunk, sizeof chunk);
            if (count <= 0) {
                return false;
            }
            inbox_.append(chunk, static_cast<std::size_t>(count));
        }
        line = inbox_.substr(0, end);
        inbox_.erase(0, end + 2);
        return true;
    }

    void openData() {
        std::uint16_t port = 0;
        dataListener_ = quillora::bench::listenOn(address_, port);
        say("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
    }

    void store(const std::string& name) {
        if (dataListener_ < 0) {
            say("425 use EPSV first");
            return;
        }
        const int data = ::accept(dataListener_, nullptr, nullptr);
        ::close(dataListener_);
        dataListener_ = -1;
        say("150 send the data");
        std::vector<char> block(1 << 20);
        long long bytes = 0;
        ssize_t count = 0;
        while ((count = ::read(data, block.data(), block.size())) > 0) {
            bytes += count;
        }
        ::close(data);
        std::fprintf(stderr, "stored %s %lld\n", name.c_str(), bytes);
        std::fflush(stderr);
        say(count == 0 ? "226 transfer complete" : "426 transfer broken");
    }

    int control_;
    std::string address_;
    std::string inbox_;
    int dataListener_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    if (argc == 3 && std::string(argv[1]) == "--address") {
        address = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--address A]\n", argv[0]);
        return 2;
    }
    std::uint16_t port = 0;
    const int listener = quillora::bench::listenOn(address, port);
    std::printf("listening %s %u\n", address.c_str(), port);
    std::fflush(stdout);
    while (true) {
        const int control = ::accept(listener, nullptr, nullptr);
        if (control >= 0) {
            Session(control, address).run();
        }
    }
}
