#pragma once

// The time a reply may take beside the silence the reader allows: a peer that never falls
// silent, sending a byte now and then, must not hold a GET (and the window waiting on it)
// for ever. The head of the reply must be in within a bound counted from the connection
// being made, and a body that takes longer than one window must keep up a floor rate,
// judged window by window, as curl's low-speed limit does.

#include <cstddef>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/socket_base.h"

namespace quillora::net {

class ReplyPace {
public:
    ReplyPace(const HttpOptions& options, Clock::time_point connected);

    // The latest a wait may end at, by these bounds alone.
    Clock::time_point bound() const;

    // Where the reply stands at `now`: `count` more bytes arrived (perhaps none), and
    // whether its head is in. Why the GET fails, when a bound has passed; otherwise a
    // body's window that has run out with enough bytes makes way for the next.
    std::optional<std::string> update(std::size_t count, bool headDone, Clock::time_point now);

private:
    const HttpOptions& options_;
    Clock::time_point headBound_;
    bool headDone_ = false;
    Clock::time_point windowStart_{};
    std::size_t windowBytes_ = 0;
};

}  // namespace quillora::net
