#pragma once

// The data side of an upload: the local file, the passive port the server opens for it,
// the data connection to that port, the file's bytes sent over it in blocks, and the end
// of the transfer, which alone tells the server where the file ends.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/ftp_client.h"
#include "net/ftp_control.h"
#include "net/socket_stream.h"

namespace quillora::net {

// A local file opened for reading, closed when it goes.
class FtpLocalFile {
public:
    // The reason it cannot be sent, or nothing when it is open and sized.
    std::optional<std::string> open(const std::string& path);

    // Bytes read into `buffer`; 0 at the end; -1 with errno set on failure.
    ssize_t read(char* buffer, std::size_t size);

private:
    FileDescriptor fd_;
};

// Asks for a passive data port: EPSV where the server offers it, PASV otherwise or when
// EPSV is refused. Failures are told through `control`.
std::optional<std::uint16_t> requestDataPort(FtpControl& control, bool epsvOffered);

class FtpDataConnection {
public:
    // Connects to `port` of the server the control connection leads to, whatever address
    // a PASV reply named: a reply must not be able to point our upload at another host.
    static std::optional<FtpDataConnection> open(FtpControl& control, const FtpOptions& options,
                                                 std::uint16_t port);

    // Sends STOR and, once the server has answered it with a preliminary reply, the file,
    // and ends the transfer. True only when every byte was written, the server had not
    // answered finally before the last one, then acknowledged every byte and closed the
    // data connection in order, and its reply after that is positive. On failure the data
    // connection is closed abortively, so that the server cannot take what it got for the
    // whole file.
    bool store(FtpLocalFile& file, const std::string& path, const std::string& remoteName);

private:
    FtpDataConnection(FtpControl& control, const FtpOptions& options, Dialled dialled)
        : control_(&control), options_(&options), stream_(std::move(dialled)) {}

    bool sendFile(FtpLocalFile& file, const std::string& path, const std::string& remoteName);
    // Ends the transfer after the last byte: the server must have taken every byte and
    // closed the data connection in order, and then its final reply decides.
    bool finish(FtpReplyWait& wait, const std::string& remoteName);
    // Fails the transfer for bytes the server did not take, saying `how`.
    bool notTaken(const std::string& remoteName, const std::string& how);
    // Fails the transfer for a negative final reply.
    bool declined(const std::string& remoteName, const FtpReply& reply);
    // Fails the transfer for a final reply that came before the file's end.
    bool endedEarly(const std::string& remoteName, const FtpReply& reply);
    bool abandon();

    FtpControl* control_;
    const FtpOptions* options_;
    Stream stream_;
};

}  // namespace quillora::net
