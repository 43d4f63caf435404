#pragma once

// The asynchronous transport: a GET whose outcome arrives later through callbacks,
// always from the top of the event loop, never during a synchronous wait or an alert.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillora {

using ConnectionId = std::uint64_t;

class ConnectionDelegate {
public:
    virtual ~ConnectionDelegate() = default;
    // A response starts; may come more than once per connection (a redirect, say).
    virtual void connectionDidReceiveResponse(ConnectionId connection, int statusCode) = 0;
    virtual void connectionDidReceiveData(ConnectionId connection, std::string_view bytes) = 0;
    // The connection has ended with an error; no finish follows.
    virtual void connectionDidFailWithError(ConnectionId connection, std::string_view error) = 0;
    virtual void connectionDidFinishLoading(ConnectionId connection) = 0;
};

class AsyncTransport {
public:
    virtual ~AsyncTransport() = default;
    // Starts a GET of `url` with a 60-second time-out; nothing when no connection
    // could be created.
    virtual std::optional<ConnectionId> startGet(std::string_view url,
                                                 ConnectionDelegate& delegate) = 0;
};

}  // namespace quillora
