// Quillora's side of the upload benchmark: one file through the program's FTP client,
// as the send action does it: connect, upload, disconnect, all of it timed.
//
//   ftp_bench_upload HOST PORT USER PASSWORD LOCAL_PATH REMOTE_NAME

#include <string>

#include "bench_tool.h"
#include "net/ftp_client.h"

int main(int argc, char** argv) {
    using namespace quillora::bench;
    const UploadArgs args = uploadArgs(argc, argv);
    quillora::net::FtpClient client;
    client.setHost(args.host);
    client.setPort(static_cast<std::uint16_t>(std::stoi(args.port)));
    client.setUserName(args.user);
    client.setPassword(args.password);
    client.setPassive(true);
    client.setTls(false);
    const Stopwatch stopwatch;
    if (!client.connect()) {
        fail("connect failed: " + client.lastError());
    }
    if (!client.upload(args.localPath, args.remoteName)) {
        fail("upload failed: " + client.lastError());
    }
    client.disconnect();
    stopwatch.report();
    return 0;
}
