// An FTP server on loopback that takes uploads and throws their bytes away, reading in
// large blocks, so that in the upload benchmark the clients, not the server, set the pace.
// It prints "listening ADDRESS PORT" once it listens and runs until SIGINT or SIGTERM.
//
//   ftp_bench_sink [--address A] [--port P]

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "ftp_scripted_peer.h"

int main(int argc, char** argv) {
    quillora::testing::FtpPeerScript script;
    script.keepData = false;
    script.port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--address") == 0) {
            script.address = argv[i + 1];
        } else if (std::strcmp(argv[i], "--port") == 0) {
            script.port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
        } else {
            std::cerr << "usage: " << argv[0] << " [--address A] [--port P]\n";
            return 2;
        }
    }

    // Blocked before the peer's thread starts, so that only sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quillora::testing::ScriptedFtpPeer sink(script);
    std::cout << "listening " << sink.address() << ' ' << sink.port() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "received " << sink.bytesReceived() << " bytes\n";
    return 0;
}
