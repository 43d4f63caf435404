// The limit of the upload benchmark: the same upload with nothing but sockets and the
// fewest commands the sink needs (USER, PASS, TYPE I, EPSV, STOR, QUIT), the file read
// and sent in the same block size as the service's FTP client, timed from connect to
// the server's answer to QUIT.
//
//   ftp_bench_raw HOST PORT USER PASSWORD LOCAL_PATH REMOTE_NAME

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_tool.h"

namespace {

using quillora::bench::fail;

int connectTo(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        fail("cannot resolve " + host);
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        fail("cannot connect to " + host + ":" + port);
    }
    ::freeaddrinfo(found);
    return fd;
}

class Control {
public:
    explicit Control(int fd) : fd_(fd) {}

    // The next reply's line; fails the run unless it starts with `code`'s first digit.
    std::string expect(char code) {
        std::size_t end;
        while ((end = inbox_.find("\r\n")) == std::string::npos) {
            char chunk[1024];
            const ssize_t count = ::read(fd_, chunk, sizeof chunk);
            if (count <= 0) {
                fail("the server closed the control connection");
            }
            inbox_.append(chunk, static_cast<std::size_t>(count));
        }
        const std::string line = inbox_.substr(0, end);
        inbox_.erase(0, end + 2);
        if (line.empty() || line[0] != code) {
            fail("unexpected reply: " + line);
        }
        return line;
    }

    std::string command(const std::string& line, char code) {
        const std::string bytes = line + "\r\n";
        ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return expect(code);
    }

private:
    int fd_;
    std::string inbox_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace quillora::bench;
    const UploadArgs args = uploadArgs(argc, argv);
    const int file = ::open(args.localPath.c_str(), O_RDONLY);
    if (file < 0) {
        fail("cannot open " + args.localPath);
    }
    const Stopwatch stopwatch;
    const int controlFd = connectTo(args.host, args.port);
    Control control(controlFd);
    control.expect('2');
    control.command("USER " + args.user, '3');
    control.command("PASS " + args.password, '2');
    control.command("TYPE I", '2');
    const std::string passive = control.command("EPSV", '2');
    const std::size_t bars = passive.find("|||");
    const int data = connectTo(args.host, passive.substr(bars + 3, passive.rfind('|') - bars - 3));
    control.command("STOR " + args.remoteName, '1');
    std::vector<char> block(kUploadBlockSize);
    ssize_t count = 0;
    while ((count = ::read(file, block.data(), block.size())) > 0) {
        for (ssize_t sent = 0; sent < count;) {
            const ssize_t n = ::send(data, block.data() + sent, count - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                fail("the data connection broke");
            }
            sent += n;
        }
    }
    ::close(data);
    control.expect('2');
    control.command("QUIT", '2');
    ::close(controlFd);
    stopwatch.report();
    return 0;
}
