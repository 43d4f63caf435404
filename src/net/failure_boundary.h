#pragma once

// The one rule for what a transport does with an exception: whatever a GET or an upload
// throws inside (an allocation a peer provoked, a parser, zlib, ICU) is that call's
// failure, told in its last-error text like any other, and never leaves the client.

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillora::net {

// Runs `work` and gives back its result. When it throws, `lastError` says why (after
// `context`, such as "GET http://...": a view, so that naming the call cannot throw) and
// the result is a value-initialised one: false, or an empty optional, which every client
// operation means as failure.
template <typename Work>
auto withinFailureBoundary(std::string& lastError, std::string_view context, Work&& work)
    -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    const auto failWith = [&](const char* reason) {
        try {
            lastError = std::string(context) + " failed: " + reason + ".";
        } catch (...) {
            // Not even the message fits in memory: an empty text still reads as failure.
            lastError.clear();
        }
        if constexpr (!std::is_void_v<Result>) {
            return Result{};
        }
    };
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failWith("it needed more memory than there is");
    } catch (const std::exception& e) {
        return failWith(e.what());
    } catch (...) {
        return failWith("an unexpected error");
    }
}

}  // namespace quillora::net
