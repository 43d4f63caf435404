#pragma once

// What the client makes of a reply: which statuses give text, which are followed, which
// fail, how long an unframed body is waited for, and how its content coding is undone.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace quillora::net {

enum class StatusOutcome {
    PassOver,        // an interim reply: the one that follows counts
    Redirect,        // repeat the GET at the Location
    Text,            // the body, empty or not, is the result
    TextIfNotEmpty,  // the server's error page is the result; without one the GET fails
    Failure,
};

// 1xx are all passed over like 100; 3xx other than 301 and 302 fail, since the service
// never sends them and none of them hands over a reply.
StatusOutcome statusOutcome(unsigned status);

// How long silence may last before a body without Content-Length or chunked framing is
// taken as complete; nothing when such a body is not read at all.
std::optional<std::chrono::milliseconds> unframedBodySilence(unsigned status,
                                                             const HttpOptions& options);

// The body with its Content-Encoding undone: "gzip" (and its old alias "x-gzip") is
// unpacked, no coding or "identity" leaves it as it is. Nothing for a coding the client
// never asked for or for a gzip stream that is damaged or cut short.
std::optional<std::string> decodeContent(std::string body, std::string_view contentEncoding);

// The members of a gzip file, unpacked one after the other.
std::optional<std::string> gunzip(std::string_view packed);

}  // namespace quillora::net
