#pragma once

// A controller wired to the recording window, in-memory stores and the hand-driven
// asynchronous transport, with the process-wide account values reset.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/quillora_app_delegate.h"
#include "log_capture.h"
#include "memory_stores.h"
#include "recording_window.h"
#include "scripted_transport.h"

namespace quillora::testing {

// Settings for a service nobody answers: a closed port on loopback refuses at once.
inline InstallationSettings unreachableSettings() {
    return {"127.0.0.1:1", "www.quillora.test", "support@quillora.test",
            "127.0.0.1:1", "quillora-upload",   "upload-secret"};
}

// Short time-outs, so that a silent peer fails a test quickly.
inline net::HttpOptions quickHttpOptions() {
    net::HttpOptions options;
    options.connectTimeout = std::chrono::seconds(2);
    options.dataTimeout = std::chrono::seconds(2);
    options.unframedBodySilence = std::chrono::milliseconds(500);
    options.unframedErrorBodySilence = std::chrono::milliseconds(300);
    return options;
}

inline net::FtpOptions quickFtpOptions() {
    net::FtpOptions options;
    options.connectTimeout = std::chrono::seconds(2);
    options.replyTimeout = std::chrono::seconds(2);
    options.reconnectDelay = std::chrono::milliseconds(50);
    return options;
}

// A synchronous request as it reached the transport.
struct FetchedRequest {
    std::string url;
    std::chrono::milliseconds connectTimeout;
};

class ControllerHarness {
public:
    explicit ControllerHarness(InstallationSettings settings = unreachableSettings(),
                               double now = 1797239225930.0)  // 2026-12-14 09:07:05 UTC
        : controller({.window = window,
                      .preferences = preferences,
                      .credentials = credentials,
                      .transport = transport,
                      .settings = std::move(settings),
                      .httpOptions = quickHttpOptions(),
                      .ftpOptions = quickFtpOptions(),
                      .now = [now] { return now; },
                      .fetch =
                          [this](const std::string& url, std::string_view password,
                                 const net::HttpOptions& options) {
                              fetched.push_back({url, options.connectTimeout});
                              if (duringFetch) {
                                  duringFetch();
                              }
                              return fetchServiceReply(url, password, options);
                          }}) {
        dbUserID.clear();
        creditStr.clear();
        faxCredits = 0;
        window.wire(controller);
    }

    // Stores a login as a log-in would have.
    void storeLogin(const std::string& name, const std::string& password,
                    const std::string& serviceUserID) {
        StoredLogin(preferences, credentials).store(name, password, serviceUserID);
    }

    LogCapture log;
    // Every synchronous request, and what runs while the action waits for one.
    std::vector<FetchedRequest> fetched;
    std::function<void()> duringFetch;
    RecordingWindow window;
    MemoryPreferences preferences;
    MemoryCredentialStore credentials;
    ScriptedTransport transport;
    QuilloraAppDelegate controller;
};

}  // namespace quillora::testing
