#include "core/service_transport.h"

#include "core/log.h"

namespace quillora {

std::optional<std::string> fetchServiceReply(const std::string& url,
                                             std::optional<int> connectTimeoutSeconds,
                                             std::string_view password,
                                             const net::HttpOptions& options) {
    net::HttpClient client(options);
    if (connectTimeoutSeconds) {
        client.setConnectTimeout(std::chrono::seconds(*connectTimeoutSeconds));
    }
    std::optional<std::string> reply = client.get(url);
    if (!reply) {
        logLine(maskSecret(client.lastError(), password));
    }
    return reply;
}

}  // namespace quillora
