// Feeds arbitrary control-connection bytes, as an FTP server could send them, through the
// reply scanner and the readers of what a reply says: nothing may read past the input,
// a reply may never take more than the size allowed, a data port is never 0, and the
// scanner reads the same replies whether the bytes arrive all at once or a few at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/ftp_text.h"

namespace {

using quillora::net::FtpReply;
using quillora::net::FtpReplyScan;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// The scan of `received` when it arrives `piece` bytes at a time, up to the first scan
// that is no longer waiting for more.
FtpReplyScan scanInPieces(quillora::net::FtpReplyScanner& scanner, std::string_view received,
                          std::size_t piece) {
    for (std::size_t size = 0;; size = std::min(size + piece, received.size())) {
        FtpReplyScan scan = scanner.scan(received.substr(0, size));
        if (scan.state != FtpReplyScan::State::incomplete || size == received.size()) {
            return scan;
        }
    }
}

void readWhatItSays(const FtpReply& reply) {
    quillora::net::parseFtpFeatures(reply);
    for (const auto port :
         {quillora::net::parseEpsvPort(reply.text), quillora::net::parsePasvPort(reply.text)}) {
        check(!port || *port != 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte sets the size one reply may take, so that the bound is met often, and
    // how many bytes arrive at a time.
    const std::size_t limit = (std::size_t{data[0]} + 1) * 16;
    const std::size_t piece = std::size_t{data[0]} % 8 + 1;
    quillora::net::FtpReplyScanner scanner(limit);
    std::string_view received(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Everything as one reply, as a reader that did not scan first would see it.
    readWhatItSays(FtpReply{211, std::string(received)});

    for (;;) {
        const FtpReplyScan scan = quillora::net::scanFtpReply(received, limit);
        const FtpReplyScan trickled = scanInPieces(scanner, received, piece);
        check(trickled.state == scan.state);
        check(trickled.consumed == scan.consumed);
        check(trickled.reply.code == scan.reply.code && trickled.reply.text == scan.reply.text);
        if (scan.state != FtpReplyScan::State::complete) {
            // Waiting for more is right only while the reply still fits.
            check(scan.state != FtpReplyScan::State::incomplete || received.size() < limit);
            return 0;
        }
        check(scan.consumed > 0 && scan.consumed <= received.size() && scan.consumed <= limit);
        check(received[scan.consumed - 1] == '\n');
        check(scan.reply.code >= 100 && scan.reply.code <= 599);
        check(scan.reply.text.size() < scan.consumed);
        check(received.substr(0, 3) == std::string_view(scan.reply.text).substr(0, 3));
        readWhatItSays(scan.reply);
        received.remove_prefix(scan.consumed);
    }
}
