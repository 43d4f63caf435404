/*
 * A fake asynchronous transport. startGet only records the URL and the delegate and hands back an
 * id, and nothing reaches the delegate until the test calls reply, response, data, fail or finish
 * with one of the recorded connections. Those calls invoke the delegate at once, on the test's
 * thread, so the test sets the order of events.
 */
#pragma once

// An asynchronous transport that a test drives by hand: it records the URLs started
// and delivers the callbacks when the test says so.

#include <string>
#include <vector>

#include "core/async_transport.h"

namespace quillora::testing {

class ScriptedTransport : public AsyncTransport {
public:
    struct Started {
        ConnectionId id;
        std::string url;
        // Not owned; the delegate must still exist when the test delivers a callback to it.
        ConnectionDelegate* delegate;
    };

    // While set, startGet returns nullopt, records nothing and uses up no id.
    bool refuseStarts = false;

    std::optional<ConnectionId> startGet(std::string_view url,
                                         ConnectionDelegate& delegate) override {
        if (refuseStarts) {
            return std::nullopt;
        }
        started_.push_back({nextId_, std::string(url), &delegate});
        // Ids start at 1 and grow by one with each accepted start.
        return nextId_++;
    }

    const std::vector<Started>& started() const { return started_; }
    // Needs at least one recorded start.
    const Started& last() const { return started_.back(); }

    // A whole successful reply: a response, the bytes, the finish.
    void reply(const Started& connection, std::string_view bytes, int status = 200) const {
        connection.delegate->connectionDidReceiveResponse(connection.id, status);
        // An empty body sends no data callback, only the response and the finish.
        if (!bytes.empty()) {
            connection.delegate->connectionDidReceiveData(connection.id, bytes);
        }
        connection.delegate->connectionDidFinishLoading(connection.id);
    }
    void response(const Started& connection, int status = 200) const {
        connection.delegate->connectionDidReceiveResponse(connection.id, status);
    }
    void data(const Started& connection, std::string_view bytes) const {
        connection.delegate->connectionDidReceiveData(connection.id, bytes);
    }
    void fail(const Started& connection, std::string_view error = "The network is down") const {
        connection.delegate->connectionDidFailWithError(connection.id, error);
    }
    void finish(const Started& connection) const {
        connection.delegate->connectionDidFinishLoading(connection.id);
    }

private:
    std::vector<Started> started_;
    ConnectionId nextId_ = 1;
};

}  // namespace quillora::testing
