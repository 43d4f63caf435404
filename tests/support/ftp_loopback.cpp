#include "ftp_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/address_v4.hpp>
#include <stdexcept>

namespace quillora::testing {

namespace {

// Another test, or another program, may hold the port on a few addresses; past this many
// the port is taken everywhere and an ephemeral one serves better.
constexpr int kAddressesTried = 16;

// The next address after `address` within 127/8, wrapping past 127.255.255.254.
std::optional<std::string> nextLoopbackAddress(const std::string& address) {
    boost::system::error_code error;
    const auto current = boost::asio::ip::make_address_v4(address, error);
    if (error || !current.is_loopback()) {
        return std::nullopt;
    }
    std::uint32_t next = current.to_uint() + 1;
    if ((next & 0xFFu) == 0xFFu) {
        next += 2;  // skip the .255 and .0 ends of each /24 block
    }
    if ((next >> 24) != 127u) {
        next = (127u << 24) | 1u;
    }
    return boost::asio::ip::make_address_v4(next).to_string();
}

}  // namespace

std::uint16_t defaultFtpTestPort() {
    return ::geteuid() == 0 ? 21 : 0;
}

bool bindOnLoopback(const std::string& preferredAddress, std::optional<std::uint16_t> port,
                    const std::function<BindOutcome(const std::string&, std::uint16_t)>& tryBind) {
    const std::uint16_t wanted = port.value_or(defaultFtpTestPort());
    std::optional<std::string> address = preferredAddress;
    for (int attempt = 0; attempt < kAddressesTried && address; ++attempt) {
        const BindOutcome outcome = tryBind(*address, wanted);
        if (outcome == BindOutcome::bound) {
            return true;
        }
        if (outcome == BindOutcome::failed || wanted == 0) {
            break;
        }
        address = nextLoopbackAddress(*address);
    }
    return wanted != 0 && tryBind(preferredAddress, 0) == BindOutcome::bound;
}

ClosedPort::ClosedPort(Kind kind, const std::string& address, std::uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    socklen_t length = sizeof where;
    const auto fail = [&](const std::string& what) {
        closeAll();
        throw std::runtime_error("no closed port on " + address + ": " + what);
    };
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        fail("not an IPv4 address");
    }
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        fail("cannot bind");
    }
    port_ = ntohs(where.sin_port);
    if (kind == Kind::refuses) {
        return;
    }
    // A backlog of 0 leaves room for one connection waiting to be accepted: the filler's.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::listen(socket_, 0) != 0 ||
        ::connect(filler_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        fail("cannot fill the queue");
    }
}

ClosedPort::~ClosedPort() {
    closeAll();
}

void ClosedPort::closeAll() noexcept {
    for (int* fd : {&filler_, &socket_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace quillora::testing
