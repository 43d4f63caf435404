#pragma once

// The controller, wired to the recording window, talking to a fresh stand-in service.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller_harness.h"
#include "standin_service.h"

namespace quillora::testing {

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() : service(), h(service.settings()) {}

    // Logs in with the demo account through the window, as a customer would.
    void logInAsDemo() {
        h.window.type("fa_loginNameTxtBox", StandInService::kDemoLoginName);
        h.window.type("fa_loginPassTxtBox", StandInService::kDemoPassword);
        h.controller.logIn(nullptr);
    }

    std::size_t requestCount(std::string_view path) const {
        return service.requestsTo(path).size();
    }

    // The value of `key` in a recorded request; "(missing)" when it has none.
    static std::string valueOf(const RecordedRequest& request, std::string_view key) {
        const auto found = std::find_if(request.query.begin(), request.query.end(),
                                        [&](const auto& pair) { return pair.first == key; });
        return found == request.query.end() ? "(missing)" : found->second;
    }

    static std::vector<std::string> keysOf(const RecordedRequest& request) {
        std::vector<std::string> keys;
        for (const auto& pair : request.query) {
            keys.push_back(pair.first);
        }
        return keys;
    }

    StandInService service;
    ControllerHarness h;
};

inline constexpr std::string_view kCreditsPath = "/mobile/getCredits.asp";
inline constexpr std::string_view kLoginPath = "/mobile/faxLogin.asp";
inline constexpr std::string_view kSendFaxPath = "/mobile/sendFax.asp";
inline constexpr std::string_view kFaxLogPath = "/mobile/faxLog.asp";

}  // namespace quillora::testing
