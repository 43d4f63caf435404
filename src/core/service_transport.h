#pragma once

// The synchronous transport: one GET through a fresh HTTP client.

#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace quillora {

// The reply text, or nothing when the GET failed; a failure writes one log line with
// the client's last-error text, `password` masked in it. `connectTimeoutSeconds`
// overrides the options' connect time-out.
std::optional<std::string> fetchServiceReply(const std::string& url,
                                             std::optional<int> connectTimeoutSeconds,
                                             std::string_view password,
                                             const net::HttpOptions& options);

}  // namespace quillora
