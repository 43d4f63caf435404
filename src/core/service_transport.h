#pragma once

// The synchronous transport: one GET through a fresh HTTP client.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace quillora {

// One GET with exactly these options: the reply text, or nothing when the GET failed;
// a failure writes one log line with the client's last-error text, `password` masked
// in it.
std::optional<std::string> fetchServiceReply(const std::string& url, std::string_view password,
                                             const net::HttpOptions& options);

// `options` with the connect time-out replaced by `connectTimeout` when given.
net::HttpOptions withConnectTimeout(net::HttpOptions options,
                                    std::optional<std::chrono::seconds> connectTimeout);

}  // namespace quillora
