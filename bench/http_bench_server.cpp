// A loopback web server for the fetch benchmark: every request gets a short service reply
// and the connection is closed, as the service's own server does for a client that asks
// for "Connection: close". Prints "listening ADDRESS PORT" and serves until SIGINT/SIGTERM.
//
//   http_bench_server [ADDRESS]

#include <csignal>
#include <cstdio>
#include <string>

#include "http_test_server.h"

int main(int argc, char** argv) {
    // Blocked before the server's thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    using namespace quillora::testing;
    HttpTestServer server(argc > 1 ? argv[1] : "127.0.0.1");
    server.answerAnyOther(HttpAnswer()
                              .send(httpReply(200, "OK.Credits=42",
                                              "Content-Type: text/plain\r\nConnection: close\r\n"))
                              .close());
    std::printf("listening %s %u\n", server.address().c_str(), server.port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
