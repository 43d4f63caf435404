/*
 * Runs one GET on a client built fresh from the given options, logging its masked error on
 * failure, and copies options with an optional connect time-out override.
 */
#include "core/service_transport.h"

#include "core/log.h"

namespace quillora {

std::optional<std::string> fetchServiceReply(const std::string& url, std::string_view password,
                                             const net::HttpOptions& options) {
    net::HttpClient client(options);
    std::optional<std::string> reply = client.get(url);
    if (!reply) {
        // Masked so the password cannot reach the log through the client's error text.
        logLine(maskSecret(client.lastError(), password));
    }
    return reply;
}

net::HttpOptions withConnectTimeout(net::HttpOptions options,
                                    std::optional<std::chrono::seconds> connectTimeout) {
    if (connectTimeout) {
        options.connectTimeout = *connectTimeout;
    }
    return options;
}

}  // namespace quillora
