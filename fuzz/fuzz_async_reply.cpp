// Delivers arbitrary bytes, cut into arbitrary pieces and response starts, as the reply
// to a password reminder: the controller must decode and dispatch without reading past
// the buffer, and end every reply with the busy indicator hidden and stopped.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "controller_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillora::testing::ControllerHarness h;
    h.window.type("fa_loginNameTxtBox", "ann@example.com");
    h.controller.forgotPass(nullptr);
    const auto& connection = h.transport.last();

    // The first byte of each piece says how long it is and whether a response starts.
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    h.transport.response(connection);
    while (!bytes.empty()) {
        const auto control = static_cast<unsigned char>(bytes.front());
        bytes.remove_prefix(1);
        if (control & 0x80) {
            h.transport.response(connection);
        }
        const std::size_t length = std::min<std::size_t>(control & 0x3F, bytes.size());
        h.transport.data(connection, bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    h.transport.finish(connection);

    if (h.window.hidden("busyIndicator") != true || h.window.busyAnimating()) {
        std::abort();
    }
    return 0;
}
