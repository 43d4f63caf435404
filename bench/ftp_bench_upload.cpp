// Uploads one file with Quillora's FTP client, as the send action does: connect, upload,
// disconnect. The benchmark times it against curl uploading the same file.
//
//   ftp_bench_upload HOST PORT USER PASSWORD LOCAL_PATH REMOTE_NAME

#include <cstdlib>
#include <iostream>
#include <string>

#include "net/ftp_client.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: " << argv[0] << " HOST PORT USER PASSWORD LOCAL_PATH REMOTE_NAME\n";
        return 2;
    }
    quillora::net::FtpClient client;
    client.setHost(argv[1]);
    client.setPort(static_cast<std::uint16_t>(std::atoi(argv[2])));
    client.setUserName(argv[3]);
    client.setPassword(argv[4]);
    client.setPassive(true);
    client.setTls(false);
    if (!client.connect()) {
        std::cerr << "connect failed: " << client.lastError() << '\n';
        return 1;
    }
    const bool uploaded = client.upload(argv[5], argv[6]);
    if (!uploaded) {
        std::cerr << "upload failed: " << client.lastError() << '\n';
    }
    client.disconnect();
    return uploaded ? 0 : 1;
}
