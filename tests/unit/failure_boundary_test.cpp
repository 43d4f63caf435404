// Whatever a transport throws must come back as that call's failure, with a reason.

#include "net/failure_boundary.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillora::net {
namespace {

// Work that returns normally passes its result through and leaves lastError untouched. A throw
// gives false and "<action> failed: <reason>.", where bad_alloc gets a fixed memory text, other
// std::exceptions their what(), and anything else a generic text.
TEST(FailureBoundary, TurnsWhatIsThrownIntoAFailureWithItsReason) {
    struct Case {
        const char* what;
        std::function<bool()> work;
        bool result;
        std::string lastError;
    };
    const Case cases[] = {
        {"nothing thrown", [] { return true; }, true, "before"},
        {"a failure of its own", [] { return false; }, false, "before"},
        {"out of memory", []() -> bool { throw std::bad_alloc(); }, false,
         "uploading failed: it needed more memory than there is."},
        {"a library's error", []() -> bool { throw std::runtime_error("bad header"); }, false,
         "uploading failed: bad header."},
        {"anything else", []() -> bool { throw 42; }, false,
         "uploading failed: an unexpected error."},
    };
    // lastError starts as "before" in each case, so the non-throwing cases show it is left as it
    // was.
    for (const Case& c : cases) {
        std::string lastError = "before";
        EXPECT_EQ(withinFailureBoundary(lastError, "uploading", c.work), c.result) << c.what;
        EXPECT_EQ(lastError, c.lastError) << c.what;
    }
}

// With an optional result type, a throw gives an empty optional. The action text, here a method
// and URL, leads the message.
TEST(FailureBoundary, AnOptionalResultComesBackEmpty) {
    std::string lastError;
    const std::optional<std::string> body = withinFailureBoundary(
        lastError, "GET http://example.test/",
        []() -> std::optional<std::string> { throw std::length_error("too long"); });
    EXPECT_FALSE(body.has_value());
    EXPECT_EQ(lastError, "GET http://example.test/ failed: too long.");
}

}  // namespace
}  // namespace quillora::net
