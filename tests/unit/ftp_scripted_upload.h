#pragma once

// The FTP client driven against the scripted peer the way the document upload drives it:
// connect, upload when connected, disconnect.

#include <functional>
#include <string>

#include "ftp_scripted_peer.h"
#include "net/ftp_client.h"

namespace quillora::testing {

inline constexpr const char* kPeerUserName = "quillora-upload";
inline constexpr const char* kPeerPassword = "upload-secret";
inline constexpr const char* kPeerRemoteName = "100042-report.pdf";

struct UploadOutcome {
    bool connected = false;
    bool uploaded = false;
    // The last error of the step that failed, or after the upload.
    std::string lastError;
};

inline UploadOutcome uploadToPeer(const ScriptedFtpPeer& peer, const net::FtpOptions& options,
                                  const std::string& path,
                                  const std::function<void(net::FtpClient&)>& setUp = {}) {
    UploadOutcome outcome;
    net::FtpClient client(options);
    client.setHost(peer.address());
    client.setPort(peer.port());
    client.setUserName(kPeerUserName);
    client.setPassword(kPeerPassword);
    client.setPassive(true);
    client.setTls(false);
    if (setUp) {
        setUp(client);
    }
    outcome.connected = client.connect();
    outcome.lastError = client.lastError();
    if (outcome.connected) {
        outcome.uploaded = client.upload(path, kPeerRemoteName);
        outcome.lastError = client.lastError();
        client.disconnect();
    }
    return outcome;
}

}  // namespace quillora::testing
