/*
 * Resolves a host to endpoints and connects to one of them, with attempts that overlap in time.
 * resolveHost takes an IP literal as it is and sends a name to the test's resolver or to
 * getaddrinfo. dial orders the endpoints so that address families alternate, then starts attempts
 * on a schedule: at once after a failure, otherwise after kConnectionAttemptDelay. It polls every
 * open attempt until the next start or the one deadline, and connectOutcome reads each socket's
 * result. The first attempt that connects is returned, and the other sockets close as their
 * vectors are destroyed.
 */
#include "net/socket_dial.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quillora::net {

namespace {

struct AddressInfoFree {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

// getaddrinfo's answer as endpoints; why not, in its words.
std::variant<std::vector<Endpoint>, std::string> lookUp(const std::string& host, std::uint16_t port,
                                                        int flags) {
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The service is always the port's decimal digits. The caller's flags add AI_NUMERICHOST for
    // literals or AI_ADDRCONFIG for names.
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // Owning the list here frees it on every return, the error return included.
    const std::unique_ptr<addrinfo, AddressInfoFree> owned(found);
    if (error != 0 || !found) {
        // EAI_SYSTEM means the cause is in errno rather than in the getaddrinfo code.
        return std::string(error == EAI_SYSTEM ? errnoText(errno) : ::gai_strerror(error));
    }
    std::vector<Endpoint> endpoints;
    for (const addrinfo* info = found; info; info = info->ai_next) {
        // An address longer than sockaddr_storage would not fit in Endpoint, so it is skipped.
        if (info->ai_addrlen <= sizeof(sockaddr_storage)) {
            Endpoint endpoint;
            std::memcpy(&endpoint.address, info->ai_addr, info->ai_addrlen);
            endpoint.length = info->ai_addrlen;
            endpoints.push_back(endpoint);
        }
    }
    return endpoints;
}

// The endpoints with their address families taking turns, the first one's family first:
// a family that does not work here then costs one attempt delay, not one per address.
std::vector<const Endpoint*> interleaved(std::span<const Endpoint> endpoints) {
    // Families A, A, A, B come out as A, B, A, A. An empty span never reaches front(), because the
    // loop body does not run.
    std::vector<const Endpoint*> first;
    std::vector<const Endpoint*> other;
    for (const Endpoint& endpoint : endpoints) {
        (endpoint.family() == endpoints.front().family() ? first : other).push_back(&endpoint);
    }
    std::vector<const Endpoint*> order;
    order.reserve(endpoints.size());
    for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size()) {
            order.push_back(first[i]);
        }
        if (i < other.size()) {
            order.push_back(other[i]);
        }
    }
    return order;
}

// Waits until one of `watched` is ready or `deadline` has passed: how many are.
int pollUntil(std::vector<pollfd>& watched, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return 0;
        }
        const int ready = ::poll(watched.data(), watched.size(),
                                 static_cast<int>(std::min<long long>(left, 1 << 30)));
        // EINTR retries with the time recomputed; any other poll failure returns 0, the same as a
        // time-out, and the caller's loop decides what comes next.
        if (ready >= 0 || errno != EINTR) {
            return std::max(ready, 0);
        }
    }
}

DialFailure timedOut(std::chrono::milliseconds timeout) {
    return {true, "no connection to the server within " + durationText(timeout)};
}

}  // namespace

Endpoint Endpoint::withPort(std::uint16_t port) const {
    Endpoint other = *this;
    (family() == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(other.address).sin6_port
                          : reinterpret_cast<sockaddr_in&>(other.address).sin_port) = htons(port);
    return other;
}

std::optional<Endpoint> Endpoint::fromAddress(std::string_view address, std::uint16_t port) {
    // AI_NUMERICHOST makes this succeed only for an IP literal, without any name lookup.
    auto found = lookUp(std::string(address), port, AI_NUMERICHOST);
    auto* endpoints = std::get_if<std::vector<Endpoint>>(&found);
    if (!endpoints || endpoints->empty()) {
        return std::nullopt;
    }
    return endpoints->front();
}

std::variant<std::vector<Endpoint>, std::string> resolveHost(const std::string& host,
                                                             std::uint16_t port,
                                                             const Resolver& resolver) {
    // A literal never reaches the resolver, so a test resolver sees only names.
    if (auto literal = Endpoint::fromAddress(host, port)) {
        return std::vector<Endpoint>{*literal};
    }
    auto found = resolver ? resolver(host, port) : lookUp(host, port, AI_ADDRCONFIG);
    // A successful but empty answer becomes a reason, so callers never get an empty list.
    if (auto* endpoints = std::get_if<std::vector<Endpoint>>(&found);
        endpoints && endpoints->empty()) {
        return std::string("the name has no address");
    }
    return found;
}

std::optional<DialFailure> connectOutcome(int fd, short seen, std::chrono::milliseconds timeout) {
    if (seen == 0) {
        return timedOut(timeout);
    }
    int error = 0;
    // Exactly POLLOUT means the connection was made. Any other flag, such as POLLERR or POLLHUP,
    // is settled by the socket's pending error.
    if (seen != POLLOUT) {
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) {
        return DialFailure{false, errnoText(error)};
    }
    return std::nullopt;
}

std::variant<Dialled, DialFailure> dial(std::span<const Endpoint> endpoints,
                                        std::chrono::milliseconds timeout,
                                        bool mayHandOverPending) {
    // One deadline, counted from the start, covers every attempt together.
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::vector<const Endpoint*> order = interleaved(endpoints);
    std::size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    // The attempts still being made, and their sockets as poll() watches them.
    std::vector<FileDescriptor> attempts;
    std::vector<const Endpoint*> attempted;
    std::vector<pollfd> watched;
    // This is returned only when `endpoints` is empty; any attempt that fails replaces it.
    DialFailure failure{false, "there is no address to connect to"};
    for (;;) {
        // The next address's turn comes when the last attempt has failed, or has not
        // answered within the attempt delay.
        if (next < order.size() && (attempts.empty() || Clock::now() >= nextStart)) {
            const Endpoint& endpoint = *order[next++];
            FileDescriptor socket(
                ::socket(endpoint.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (!socket.valid()) {
                failure = {false, errnoText(errno)};
                // A socket that cannot be made counts as an instant failure, so the next address
                // starts at once.
                nextStart = Clock::now();
                continue;
            }
            if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.address),
                          endpoint.length) == 0) {
                // The connection was made during the call itself, so no wait is needed.
                return Dialled{std::move(socket), false, {}, {}, endpoint};
            }
            if (errno != EINPROGRESS) {
                failure = {false, errnoText(errno)};
                nextStart = Clock::now();
                continue;
            }
            // The attempt is handed over only when it is the last address and no earlier attempt
            // is still open.
            if (mayHandOverPending && attempts.empty() && next == order.size()) {
                return Dialled{std::move(socket), true, deadline, timeout, endpoint};
            }
            watched.push_back({socket.get(), POLLOUT, 0});
            attempts.push_back(std::move(socket));
            attempted.push_back(&endpoint);
            // The next address waits out the attempt delay unless this attempt fails sooner.
            nextStart = Clock::now() + kConnectionAttemptDelay;
            continue;
        }
        if (attempts.empty()) {
            return failure;  // every address refused or failed at once
        }
        // Reached only with attempts open and either no address left or its start time not yet
        // come.
        if (Clock::now() >= deadline) {
            return timedOut(timeout);
        }
        // While addresses remain, the poll wakes up in time to start the next one.
        const Clock::time_point until =
            next < order.size() ? std::min(nextStart, deadline) : deadline;
        // Nothing ready means the loop goes round again to start the next address or to report the
        // time-out.
        if (pollUntil(watched, until) == 0) {
            continue;
        }
        // attempts, attempted and watched stay parallel by index. After an erase, i is not
        // advanced, because the next entry has moved into slot i.
        for (std::size_t i = 0; i < attempts.size();) {
            if (watched[i].revents == 0) {
                ++i;
                continue;
            }
            auto failed = connectOutcome(attempts[i].get(), watched[i].revents, timeout);
            if (!failed) {
                // The others close as they go.
                return Dialled{std::move(attempts[i]), false, {}, {}, *attempted[i]};
            }
            failure = std::move(*failed);
            attempts.erase(attempts.begin() + static_cast<std::ptrdiff_t>(i));
            attempted.erase(attempted.begin() + static_cast<std::ptrdiff_t>(i));
            watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            // A failed attempt brings the next address's turn forward to now.
            nextStart = Clock::now();
        }
    }
}

}  // namespace quillora::net
