#pragma once

// The text side of FTP: reading replies off the control connection, reading the
// feature list and the passive-mode replies, and checking what may go on a command line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::net {

struct FtpReply {
    int code = 0;
    // Every line of the reply, joined with "\n", without the last line break.
    std::string text;

    bool preliminary() const { return code < 200; }
    bool positive() const { return code < 400; }
};

struct FtpReplyScan {
    // tooLong: no reply ends within the size allowed for one.
    enum class State { incomplete, complete, malformed, tooLong };
    State state = State::incomplete;
    FtpReply reply;
    // Bytes of the input the complete reply took, its last line break included.
    std::size_t consumed = 0;
};

// Looks for one whole reply at the front of the control connection's bytes as they
// arrive: a single line "123 text", or the multi-line form "123-first" ... "123 last".
// Lines end with CRLF; a bare LF is taken too. A reply may take at most `maxSize` bytes,
// line breaks included: a server that never ends its reply must not make us buffer
// without limit. A reply that trickles in a line or a byte at a time must not cost a scan
// of everything before at every read either, so the scanner goes on where it stopped:
// each byte is looked at once for the end of its line and once more when the reply's
// text is taken.
class FtpReplyScanner {
public:
    explicit FtpReplyScanner(std::size_t maxSize) : maxSize_(maxSize) {}

    // `received` holds the bytes of the last call with more after them. Once a reply is
    // complete the scanner starts afresh, and the next call's bytes begin after that
    // reply: the caller takes the reply's `consumed` bytes off the front.
    FtpReplyScan scan(std::string_view received);

    // Starts afresh, for bytes that do not continue those scanned so far.
    void restart();

private:
    std::size_t maxSize_;
    // Where the line being looked for begins, and how far its end has been looked for.
    std::size_t lineStart_ = 0;
    std::size_t searched_ = 0;
    // The reply's code once its first line has been read; 0 before.
    int code_ = 0;
};

// One scan of `received` from its start, for bytes that are all there.
FtpReplyScan scanFtpReply(std::string_view received, std::size_t maxSize);

struct FtpFeatures {
    bool epsv = false;
    bool utf8 = false;
};

// What a FEAT reply offers; a refused FEAT offers nothing.
FtpFeatures parseFtpFeatures(const FtpReply& reply);

// The port of an EPSV reply, "229 Entering Extended Passive Mode (|||6446|)".
std::optional<std::uint16_t> parseEpsvPort(std::string_view replyText);

// The port of a PASV reply, "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)". The address
// is checked for form but not returned: the data connection goes to the control
// connection's peer whatever the reply names.
std::optional<std::uint16_t> parsePasvPort(std::string_view replyText);

// Blanks, tabs and line breaks removed from both ends.
std::string_view trimFtpName(std::string_view text);

// A CR, LF or NUL inside an argument would end the command early and let the rest be
// read as a command of its own.
bool fitsOnCommandLine(std::string_view argument);

// Why `remoteName` cannot be stored in the log-in directory, or nothing when it can.
std::optional<std::string> remoteNameProblem(std::string_view remoteName);

// `text` with every occurrence of `secret` replaced by a mask.
std::string maskSecret(std::string text, std::string_view secret);

}  // namespace quillora::net
