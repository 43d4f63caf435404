#pragma once

// An FTP server on loopback, inside the test process, that does on demand what a real
// server will not: refuse EPSV, leave features out, refuse STOR or end it at once, break,
// stall, read slowly or talk on the data connection, close or reset it unread, stay
// silent, trickle a reply or never end it, hang up on a command, drop connections before
// its greeting. It records every command line it receives and what was stored.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillora::testing {

// A reply sent a line at a time, each line in a write of its own and ended by `lineEnd`:
// `lines` first, then `repeat` over and over for as long as the client reads (when it is
// not empty), with `pause` before every line after the first. Without a pause the
// repeated lines go in large writes, as fast as they are read.
struct PacedReply {
    std::vector<std::string> lines;
    std::string repeat;
    std::chrono::milliseconds pause{0};
    std::string lineEnd = "\r\n";
};

struct FtpPeerScript {
    // The loopback address asked for; when its port is already taken, a following
    // address of 127/8 is used (see ScriptedFtpPeer::address()).
    std::string address = "127.0.0.1";
    // Empty: 21 when this process may bind it, an ephemeral port otherwise.
    std::optional<std::uint16_t> port;

    // How many connections, counted from the first, are closed at once, before any
    // greeting.
    int dropConnectionsBeforeGreeting = 0;

    // Every reply is written as given, lines separated by "\r\n", with a final "\r\n"
    // added. An empty reply is silence: nothing is sent and the peer waits for the
    // client's next line.
    std::string greeting = "220 Scripted FTP peer ready";
    // Replies by command verb (upper case). A verb not listed is answered with
    // "502 Command not implemented". For EPSV and PASV, a reply beginning with 229 or
    // 227 opens a data port and is answered with its number instead. For STOR, a reply
    // below 400 starts the transfer.
    std::map<std::string, std::string> replies = {
        {"USER", "331 Password required"},
        {"PASS", "230 Logged in"},
        {"TYPE", "200 Type set to I"},
        {"SYST", "215 UNIX Type: L8"},
        {"FEAT", "211-Features:\r\n EPSV\r\n PASV\r\n UTF8\r\n211 End"},
        {"PWD", "257 \"/\" is the current directory"},
        {"EPSV", "229"},
        {"PASV", "227"},
        {"STOR", "150 Ready to receive"},
        {"QUIT", "221 Goodbye"},
    };
    // Sent instead of `greeting` and of the replies above, when given.
    std::optional<PacedReply> pacedGreeting;
    std::map<std::string, PacedReply> pacedReplies;
    // Commands answered by closing the control connection.
    std::set<std::string> hangUpOn;

    // After the client closes the data connection.
    std::string transferReply = "226 Transfer complete";
    // The address a PASV reply names; empty: the peer's own.
    std::string pasvReplyAddress;

    // The data connection is reset once this many bytes have arrived, and the transfer
    // answered with "426 Connection broken".
    std::optional<std::size_t> breakDataAfter;
    // What becomes of the data connection once STOR is answered.
    enum class DataHandling {
        read,         // read to its end
        stall,        // never read: the client's writes stall
        closeUnread,  // closed at once, not a byte read; then answered with transferReply
        resetUnread,  // likewise, but reset
        slowRead,     // read in small pieces through a small receive buffer, a pause
                      // between them: the client's writes go in part
        talk,         // never read nor closed, but written to without end
    };
    DataHandling dataHandling = DataHandling::read;
    // The pause before the transfer is answered.
    std::chrono::milliseconds transferReplyDelay{0};
    // False: received bytes are only counted (a sink for benchmarks).
    bool keepData = true;
};

class ScriptedFtpPeer {
public:
    // Listens before it returns; throws std::runtime_error when it cannot.
    explicit ScriptedFtpPeer(FtpPeerScript script = {});
    ~ScriptedFtpPeer();
    ScriptedFtpPeer(const ScriptedFtpPeer&) = delete;
    ScriptedFtpPeer& operator=(const ScriptedFtpPeer&) = delete;

    const std::string& address() const;
    std::uint16_t port() const;

    // Every command line received, over all connections, oldest first, exactly as sent
    // but for the line break. A line is recorded before it is answered.
    std::vector<std::string> commands() const;
    // Control connections accepted, dropped ones included.
    int connections() const;
    // Complete transfers: STOR's argument and the bytes (empty unless keepData).
    std::map<std::string, std::string> storedFiles() const;
    // Bytes received over all data connections, complete or not.
    std::uint64_t bytesReceived() const;

    // Waits until every accepted control connection has ended: after the client has
    // closed its connection, everything it sent is then recorded. False if `limit`
    // passed first.
    bool waitForSessionsToEnd(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::testing
