/*
 * Parses FTP reply text and checks what may go on a command line. The scanner keeps its place in
 * lineStart_, searched_ and code_ across calls on a growing buffer. Once a reply is complete it
 * builds the reply's text, restarts, and leaves it to the caller to drop the consumed bytes. The
 * other functions hold no state: the feature list, the EPSV and PASV ports, trimming, the argument
 * checks and masking the secret.
 */
#include "net/ftp_text.h"

#include <charconv>

namespace quillora::net {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The reply code a line begins with, when it begins with one.
std::optional<int> leadingCode(std::string_view line) {
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) {
        return std::nullopt;
    }
    const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // Three digits outside 100 to 599 are not a reply code, so a line such as "600 x" or "099 x"
    // has none.
    if (code < 100 || code > 599) {
        return std::nullopt;
    }
    return code;
}

// What follows the code: ' ' ends a reply, '-' opens a multi-line one. A bare code counts
// as a last line, as some servers send it so.
char codeSeparator(std::string_view line) {
    // "226" alone gives ' ' and so ends a reply; "226-" gives '-'.
    return line.size() > 3 ? line[3] : ' ';
}

// A whole number at the front of `text`, within [0, max]; `text` moves past it.
std::optional<unsigned> takeNumber(std::string_view& text, unsigned max) {
    unsigned value = 0;
    // from_chars takes no sign or leading blank, so text without a leading digit fails; text moves
    // on only when the number is valid.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value > max) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

char upper(char c) {
    // Only ASCII letters change, whatever the locale.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

// `line` without the CR of its CRLF.
std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

FtpReplyScan FtpReplyScanner::scan(std::string_view received) {
    FtpReplyScan scan;
    for (;;) {
        // The search goes on from searched_, so bytes already looked at are not searched again.
        const std::size_t lineEnd = received.find('\n', searched_);
        // A line break at or past index maxSize_ would make the reply longer than allowed. With
        // maxSize_ 512, a break at index 511 gives 512 bytes and passes; one at 512 is too long.
        // Without a break, a buffer of 512 bytes can only end too long.
        if (lineEnd == std::string_view::npos || lineEnd >= maxSize_) {
            if (lineEnd != std::string_view::npos || received.size() >= maxSize_) {
                scan.state = FtpReplyScan::State::tooLong;
            }
            // With no line break yet the state stays incomplete, and the next call searches only
            // the bytes after these.
            searched_ = received.size();
            return scan;
        }
        const std::string_view line =
            withoutCarriageReturn(received.substr(lineStart_, lineEnd - lineStart_));
        const std::optional<int> lineCode = leadingCode(line);
        lineStart_ = searched_ = lineEnd + 1;
        // The first line must be a code followed by ' ' or '-'; "hello" or "220x" is malformed.
        if (code_ == 0) {
            if (!lineCode || (codeSeparator(line) != ' ' && codeSeparator(line) != '-')) {
                scan.state = FtpReplyScan::State::malformed;
                return scan;
            }
            code_ = *lineCode;
            if (codeSeparator(line) == '-') {
                continue;
            }
        } else if (lineCode != code_ || codeSeparator(line) != ' ') {
            // Inside a multi-line reply, lines that begin with other digits are text.
            continue;
        }
        // Only a line with the reply's own code and a ' ' ends a multi-line reply.
        break;
    }

    scan.state = FtpReplyScan::State::complete;
    // lineStart_ now lies just past the last line's LF.
    scan.consumed = lineStart_;
    scan.reply.code = code_;
    // Restarts before the text is built, so the scanner is ready for the bytes that follow once
    // the caller has erased these.
    restart();
    // The last LF is dropped and each CR is stripped. For "230-a\r\n230 b\r\n", consumed is 14 and
    // the text becomes "230-a\n230 b", codes kept.
    std::string_view rest = received.substr(0, scan.consumed - 1);
    scan.reply.text.reserve(rest.size());
    for (;;) {
        const std::size_t lineEnd = rest.find('\n');
        scan.reply.text += withoutCarriageReturn(rest.substr(0, lineEnd));
        if (lineEnd == std::string_view::npos) {
            return scan;
        }
        scan.reply.text += '\n';
        rest.remove_prefix(lineEnd + 1);
    }
}

void FtpReplyScanner::restart() {
    lineStart_ = 0;
    searched_ = 0;
    code_ = 0;
}

FtpReplyScan scanFtpReply(std::string_view received, std::size_t maxSize) {
    // A fresh scanner, so nothing carries over from earlier bytes.
    return FtpReplyScanner(maxSize).scan(received);
}

FtpFeatures parseFtpFeatures(const FtpReply& reply) {
    FtpFeatures features;
    if (reply.code / 100 != 2) {
        return features;
    }
    std::string_view text = reply.text;
    // The first and the last line only frame the list.
    const std::size_t firstEnd = text.find('\n');
    const std::size_t lastStart = text.rfind('\n');
    // A reply of one or two lines has no feature lines between its frame.
    if (firstEnd == std::string_view::npos || firstEnd == lastStart) {
        return features;
    }
    // For "211-Features:\n EPSV\n UTF8\n211 End" this leaves " EPSV\n UTF8".
    text = text.substr(firstEnd + 1, lastStart - firstEnd - 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimFtpName(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Only the first word names a feature; parameters after a blank are ignored.
        const std::string_view name = line.substr(0, line.find(' '));
        if (equalsIgnoringCase(name, "EPSV")) {
            features.epsv = true;
        } else if (equalsIgnoringCase(name, "UTF8")) {
            features.utf8 = true;
        }
    }
    return features;
}

std::optional<std::uint16_t> parseEpsvPort(std::string_view replyText) {
    const std::size_t open = replyText.find('(');
    // "(|||1|)" is the shortest form at 7 characters, which makes sure the three delimiters below
    // can be read.
    if (open == std::string_view::npos || replyText.size() - open < 7) {
        return std::nullopt;
    }
    std::string_view rest = replyText.substr(open + 1);
    // RFC 2428 lets the server pick the delimiter: any printable character but a digit.
    const char delimiter = rest[0];
    if (delimiter < 33 || delimiter > 126 || isDigit(delimiter) || rest[1] != delimiter ||
        rest[2] != delimiter) {
        return std::nullopt;
    }
    rest.remove_prefix(3);
    const std::optional<unsigned> port = takeNumber(rest, 65535);
    // The port must be 1 to 65535 and be followed by the delimiter and ')': "(|||6446|)" gives
    // 6446.
    if (!port || *port == 0 || rest.size() < 2 || rest[0] != delimiter || rest[1] != ')') {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*port);
}

std::optional<std::uint16_t> parsePasvPort(std::string_view replyText) {
    // Not every server puts the numbers in parentheses: they start at the first digit
    // after the code.
    if (replyText.size() < 4) {
        return std::nullopt;
    }
    // The text keeps the reply code, so its three digits are skipped here and are not taken for
    // the first number.
    std::string_view rest = replyText.substr(3);
    const std::size_t first = rest.find_first_of("0123456789");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(first);
    // Six numbers from 0 to 255, separated by commas with nothing between.
    unsigned numbers[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (rest.empty() || rest[0] != ',') {
                return std::nullopt;
            }
            rest.remove_prefix(1);
        }
        const std::optional<unsigned> number = takeNumber(rest, 255);
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
    }
    // For (192,168,1,2,25,46) the port is 25*256+46 = 6446; the largest, 255*256+255, still fits
    // 16 bits.
    const unsigned port = numbers[4] * 256 + numbers[5];
    if (port == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::string_view trimFtpName(std::string_view text) {
    constexpr std::string_view kEnds = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kEnds);
    // Text that is all blanks trims to nothing.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kEnds) - first + 1);
}

bool fitsOnCommandLine(std::string_view argument) {
    // The view is given a length of 3 so that it holds the NUL; read as a C string, the set would
    // end before it.
    return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<std::string> remoteNameProblem(std::string_view remoteName) {
    if (remoteName.empty()) {
        return "the remote file name is empty";
    }
    if (!fitsOnCommandLine(remoteName)) {
        return "the remote file name holds a line break or a NUL character";
    }
    // The file belongs in the log-in directory; a "/" would put it somewhere else.
    if (remoteName.find('/') != std::string_view::npos) {
        return "the remote file name holds a \"/\"";
    }
    return std::nullopt;
}

std::string maskSecret(std::string text, std::string_view secret) {
    if (secret.empty()) {
        return text;
    }
    constexpr std::string_view kMask = "****";
    // The search goes on past the inserted mask, so a secret found inside the mask, such as "*",
    // is not replaced again without end.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMask.size())) {
        text.replace(at, secret.size(), kMask);
    }
    return text;
}

}  // namespace quillora::net
