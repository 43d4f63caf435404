/*
 * Runs a scripted FTP server on a thread of its own inside the test process. The constructor binds
 * through bindOnLoopback, spawns an accept loop on an io_context and starts the thread; each
 * accepted control connection becomes a session coroutine that reads command lines, records them
 * and answers from the script, opening passive data ports and handling STOR as the script says.
 * Counters, commands and stored files are shared with the test's thread under one mutex, and the
 * accessors return copies.
 */
#include "ftp_scripted_peer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ftp_loopback.h"

namespace quillora::testing {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

// Large reads keep the peer out of the way when it serves as a benchmark's sink.
constexpr std::size_t kDataChunk = 1 << 20;
// Repeated lines without a pause go out in writes of about this size.
constexpr std::size_t kRepeatBlock = 64 * 1024;
// A small window makes a stalled data connection stall the client soon, and a slow
// reader's client write in part.
constexpr int kSmallReceiveBuffer = 16 * 1024;
// A slow reader takes this much at a time, with a pause before each read.
constexpr std::size_t kSlowReadChunk = 8 * 1024;
constexpr std::chrono::microseconds kSlowReadPause{500};

// ASCII-only, so the keys of replies, pacedReplies and hangUpOn must be upper case to match a
// verb.
std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// "229" gives 229, a multi-line "211-Features" gives 211, and an empty (silent) or shorter reply
// gives 0.
int replyCode(const std::string& reply) {
    if (reply.size() < 3) {
        return 0;
    }
    return std::atoi(reply.substr(0, 3).c_str());
}

// "h1,h2,h3,h4,p1,p2" for a PASV reply.
std::string pasvNumbers(std::string address, std::uint16_t port) {
    for (char& c : address) {
        if (c == '.') {
            c = ',';
        }
    }
    return address + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

}  // namespace

struct ScriptedFtpPeer::Impl {
    FtpPeerScript script;
    std::string address;
    std::uint16_t port = 0;

    // Before the io_context: sessions still pending when it goes end by touching these.
    mutable std::mutex mutex;
    mutable std::condition_variable sessionEnded;
    std::vector<std::string> commands;
    int connections = 0;
    // Raised with connections in acceptLoop under one lock, before the session starts, so
    // waitForSessionsToEnd cannot see zero in between.
    int liveSessions = 0;
    // Keyed by STOR's argument; a later complete transfer of the same name replaces the earlier
    // one.
    std::map<std::string, std::string> stored;
    std::uint64_t bytesReceived = 0;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;

    // Counts a session as live from its accept to its end, however it ends.
    class LiveSession {
    public:
        explicit LiveSession(Impl& peer) : peer_(peer) {}
        ~LiveSession() {
            std::lock_guard lock(peer_.mutex);
            --peer_.liveSessions;
            peer_.sessionEnded.notify_all();
        }
        LiveSession(const LiveSession&) = delete;
        LiveSession& operator=(const LiveSession&) = delete;

    private:
        Impl& peer_;
    };

    // Called by bindOnLoopback for each address tried, reusing the one acceptor and closing
    // whatever an earlier attempt left open. An address that does not parse is failed, which stops
    // the search.
    BindOutcome bind(const std::string& where, std::uint16_t wanted) {
        boost::system::error_code error;
        const tcp::endpoint endpoint(asio::ip::make_address(where, error), wanted);
        if (error) {
            return BindOutcome::failed;
        }
        acceptor.close(error);
        acceptor.open(endpoint.protocol(), error);
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        acceptor.bind(endpoint, error);
        if (error) {
            acceptor.close();
            // Only address_in_use sends bindOnLoopback on to the next loopback address.
            return error == asio::error::address_in_use ? BindOutcome::inUse : BindOutcome::failed;
        }
        acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            return BindOutcome::failed;
        }
        // The address actually bound, which may differ from script.address, and the real port when
        // 0 asked for an ephemeral one.
        address = where;
        port = acceptor.local_endpoint().port();
        return BindOutcome::bound;
    }

    awaitable<void> acceptLoop() {
        for (;;) {
            tcp::socket control = co_await acceptor.async_accept(use_awaitable);
            int number = 0;
            {
                std::lock_guard lock(mutex);
                number = ++connections;
                ++liveSessions;
            }
            asio::co_spawn(io, session(std::move(control), number), asio::detached);
        }
    }

    // GCC 12 mishandles temporaries inside co_await expressions (it may destroy them
    // twice), so callers pass named strings only and the reply is copied into the frame.
    static awaitable<void> say(tcp::socket& control, std::string reply) {
        // An empty reply is silence; the final CRLF is added here, so scripted multi-line replies
        // carry CRLF only between lines.
        if (!reply.empty()) {
            reply += "\r\n";
            co_await asio::async_write(control, asio::buffer(reply), use_awaitable);
        }
    }

    // Ends, with an exception, only when the client stops reading.
    awaitable<void> sayPaced(tcp::socket& control, PacedReply paced) {
        asio::steady_timer timer(io);
        // Carried from the fixed lines into the repeated part, so a pause also comes before the
        // first repetition when lines preceded it.
        bool first = true;
        for (const std::string& line : paced.lines) {
            if (!first) {
                timer.expires_after(paced.pause);
                co_await timer.async_wait(use_awaitable);
            }
            first = false;
            const std::string ended = line + paced.lineEnd;
            co_await asio::async_write(control, asio::buffer(ended), use_awaitable);
        }
        if (paced.repeat.empty()) {
            co_return;
        }
        std::string block = paced.repeat + paced.lineEnd;
        // Copies are joined until the block reaches kRepeatBlock: a 7-byte "211-x\r\n" gives 9363
        // copies, 65541 bytes per write.
        if (paced.pause == std::chrono::milliseconds::zero()) {
            const std::string one = block;
            while (block.size() < kRepeatBlock) {
                block += one;
            }
        }
        for (;;) {
            if (!first) {
                timer.expires_after(paced.pause);
                co_await timer.async_wait(use_awaitable);
            }
            first = false;
            co_await asio::async_write(control, asio::buffer(block), use_awaitable);
        }
    }

    // Writes to `socket` as fast as the client reads, until it goes.
    static awaitable<void> talkUntilClosed(tcp::socket& socket) {
        const std::string block(kRepeatBlock, 'x');
        for (;;) {
            // as_tuple returns the error instead of throwing, so the caller still sends its
            // closing reply.
            const auto [error, count] = co_await asio::async_write(socket, asio::buffer(block),
                                                                   asio::as_tuple(use_awaitable));
            if (error) {
                co_return;
            }
        }
    }

    std::string replyTo(const std::string& verb) const {
        const auto found = script.replies.find(verb);
        return found == script.replies.end() ? "502 Command not implemented" : found->second;
    }

    // Opens a data port on the control connection's own address, names it in the reply
    // and waits for the client to connect.
    awaitable<tcp::socket> openData(tcp::socket& control, bool extended) {
        const tcp::endpoint local(control.local_endpoint().address(), 0);
        tcp::acceptor listener(io);
        listener.open(local.protocol());
        if (script.dataHandling == FtpPeerScript::DataHandling::stall ||
            script.dataHandling == FtpPeerScript::DataHandling::slowRead) {
            // Set on the listener before listen, so the connection it accepts starts with the
            // small buffer.
            listener.set_option(asio::socket_base::receive_buffer_size(kSmallReceiveBuffer));
        }
        listener.bind(local);
        listener.listen(1);
        const std::uint16_t dataPort = listener.local_endpoint().port();
        // pasvReplyAddress changes only the 227 reply; a 229 reply names the port alone, and the
        // scripted text after the code is never sent.
        const std::string named =
            script.pasvReplyAddress.empty() ? local.address().to_string() : script.pasvReplyAddress;
        const std::string reply =
            extended ? "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)"
                     : "227 Entering Passive Mode (" + pasvNumbers(named, dataPort) + ").";
        co_await say(control, reply);
        // No time limit: a client that never connects leaves the session waiting here.
        tcp::socket accepted = co_await listener.async_accept(use_awaitable);
        co_return accepted;
    }

    // True when the client ended the transfer; false when it broke, by the script or not.
    awaitable<bool> receive(tcp::socket& data, const std::string& name) {
        const bool slow = script.dataHandling == FtpPeerScript::DataHandling::slowRead;
        std::vector<char> chunk(slow ? kSlowReadChunk : kDataChunk);
        std::string content;
        // Per transfer, for breakDataAfter; bytesReceived sums all transfers.
        std::size_t received = 0;
        asio::steady_timer timer(io);
        for (;;) {
            if (slow) {
                timer.expires_after(kSlowReadPause);
                co_await timer.async_wait(use_awaitable);
            }
            auto [error, count] =
                co_await data.async_read_some(asio::buffer(chunk), asio::as_tuple(use_awaitable));
            // Counted before the error is checked, so a read that ends in an error still adds its
            // bytes.
            received += count;
            if (script.keepData) {
                content.append(chunk.data(), count);
            }
            {
                std::lock_guard lock(mutex);
                bytesReceived += count;
            }
            // Linger on with a zero time-out makes close send a reset; nothing is stored, but the
            // bytes stay in bytesReceived. With breakDataAfter 100000 and reads of 65536 bytes,
            // the second read triggers it.
            if (script.breakDataAfter && received >= *script.breakDataAfter) {
                boost::system::error_code ignored;
                data.set_option(asio::socket_base::linger(true, 0), ignored);
                data.close(ignored);
                co_return false;
            }
            // Only a clean end stores the file; with keepData false the name is stored with empty
            // content.
            if (error == asio::error::eof) {
                std::lock_guard lock(mutex);
                stored[name] = std::move(content);
                co_return true;
            }
            if (error) {
                co_return false;
            }
        }
    }

    awaitable<void> session(tcp::socket control, int number) {
        const LiveSession live(*this);
        // number starts at 1, so dropConnectionsBeforeGreeting 2 closes the first two connections
        // without a greeting.
        if (number <= script.dropConnectionsBeforeGreeting) {
            control.close();
            co_return;
        }
        if (script.pacedGreeting) {
            co_await sayPaced(control, *script.pacedGreeting);
        } else {
            co_await say(control, script.greeting);
        }
        // async_read_until may read past the first newline; the rest stays in inbox, so commands
        // sent together are answered one by one.
        std::string inbox;
        std::optional<tcp::socket> data;
        std::vector<tcp::socket> stalled;  // held open, never read
        for (;;) {
            const std::size_t length = co_await asio::async_read_until(
                control, asio::dynamic_buffer(inbox), '\n', use_awaitable);
            std::string line = inbox.substr(0, length);
            inbox.erase(0, length);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
            {
                std::lock_guard lock(mutex);
                commands.push_back(line);
            }
            // The verb is the text before the first space, upper-cased; the argument keeps its
            // case: "stor a.bin" gives STOR and "a.bin".
            const std::size_t blank = line.find(' ');
            const std::string verb = upperCase(line.substr(0, blank));
            const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
            const std::string reply = replyTo(verb);
            const int code = replyCode(reply);

            // Checked before any reply, so even QUIT listed here closes without a word.
            if (script.hangUpOn.count(verb) != 0) {
                control.close();
                co_return;
            }
            // A paced reply takes precedence over data-port and STOR handling: a paced EPSV opens
            // no port.
            if (const auto paced = script.pacedReplies.find(verb);
                paced != script.pacedReplies.end()) {
                co_await sayPaced(control, paced->second);
            } else if ((verb == "EPSV" && code == 229) || (verb == "PASV" && code == 227)) {
                data = co_await openData(control, verb == "EPSV");
            } else if (verb == "STOR" && data && !reply.empty() && code < 400) {
                co_await say(control, reply);
                // Taken out of data, so each STOR needs a PASV or EPSV of its own.
                tcp::socket transfer = std::move(*data);
                data.reset();
                // A 2xx reply such as 250 ends here: the socket closes as transfer is destroyed
                // and no transferReply follows; 1xx replies go on.
                if (code >= 200) {
                    continue;  // the transfer is closed unread
                }
                std::string closing = script.transferReply;
                switch (script.dataHandling) {
                    case FtpPeerScript::DataHandling::stall:
                        // Held for the session's life; no closing reply is ever sent.
                        stalled.push_back(std::move(transfer));
                        continue;
                    case FtpPeerScript::DataHandling::resetUnread:
                        transfer.set_option(asio::socket_base::linger(true, 0));
                        transfer.close();
                        break;
                    case FtpPeerScript::DataHandling::closeUnread:
                        transfer.close();
                        break;
                    case FtpPeerScript::DataHandling::talk:
                        co_await talkUntilClosed(transfer);
                        // talkUntilClosed returns only after a failed write, so the transfer is
                        // reported broken.
                        closing = "426 Connection broken";
                        break;
                    case FtpPeerScript::DataHandling::read:
                    case FtpPeerScript::DataHandling::slowRead:
                        if (!co_await receive(transfer, argument)) {
                            closing = "426 Connection broken";
                        }
                        break;
                }
                // The timer runs even for a zero delay; an empty closing reply is silence.
                asio::steady_timer pause(io, script.transferReplyDelay);
                co_await pause.async_wait(use_awaitable);
                co_await say(control, closing);
            } else {
                co_await say(control, reply);
                if (verb == "QUIT") {
                    co_return;
                }
            }
        }
    }
};

// The script goes in before binding, since bindOnLoopback reads its address and port.
ScriptedFtpPeer::ScriptedFtpPeer(FtpPeerScript script) : impl_(std::make_unique<Impl>()) {
    Impl& peer = *impl_;
    peer.script = std::move(script);
    const auto tryBind = [&peer](const std::string& where, std::uint16_t wanted) {
        return peer.bind(where, wanted);
    };
    if (!bindOnLoopback(peer.script.address, peer.script.port, tryBind)) {
        throw std::runtime_error("the scripted FTP peer cannot listen on " + peer.script.address);
    }
    // A session that fails (the client hung up, say) just ends.
    asio::co_spawn(peer.io, peer.acceptLoop(), asio::detached);
    // The only thread running io, so every session and every counter update happens on it.
    peer.thread = std::thread([&peer] { peer.io.run(); });
}

ScriptedFtpPeer::~ScriptedFtpPeer() {
    // After the join, destroying impl_ destroys the io_context and with it the frames of sessions
    // still pending, on the caller's thread.
    impl_->io.stop();
    impl_->thread.join();
}

// Written by bind during construction, before the thread starts, so read without the lock.
const std::string& ScriptedFtpPeer::address() const {
    return impl_->address;
}
std::uint16_t ScriptedFtpPeer::port() const {
    return impl_->port;
}

std::vector<std::string> ScriptedFtpPeer::commands() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->commands;
}

int ScriptedFtpPeer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::map<std::string, std::string> ScriptedFtpPeer::storedFiles() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stored;
}

bool ScriptedFtpPeer::waitForSessionsToEnd(std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    // The predicate is checked first and after each wake-up, so this returns at once when no
    // session is live.
    return impl_->sessionEnded.wait_for(lock, limit, [&] { return impl_->liveSessions == 0; });
}

std::uint64_t ScriptedFtpPeer::bytesReceived() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bytesReceived;
}

}  // namespace quillora::testing
