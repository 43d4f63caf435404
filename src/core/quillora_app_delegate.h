#pragma once

// The application controller: it refers to the window's controls, carries every
// action, talks to the fax service and keeps the account state.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account_store.h"
#include "core/async_transport.h"
#include "core/controls.h"
#include "core/installation_settings.h"
#include "core/outlets.h"
#include "core/service_transport.h"
#include "core/window_interface.h"
#include "net/ftp_client.h"
#include "net/http_client.h"

namespace quillora {

// Account values of the process, shared between actions (never persisted).
extern std::string dbUserID;     // the service's user ID
extern std::string creditStr;    // the balance as the service wrote it, trimmed
extern std::int32_t faxCredits;  // the balance as a number; 0 until one is received

// What the controller needs from its platform.
struct ControllerServices {
    WindowInterface& window;
    Preferences& preferences;
    CredentialStore& credentials;
    AsyncTransport& transport;
    InstallationSettings settings;
    net::HttpOptions httpOptions;
    net::FtpOptions ftpOptions;
    // The current time in milliseconds since 1970 (ICU's UDate); empty for the clock.
    std::function<double()> now;
    // The service may take long to accept a fax: the send-fax request waits up to fifty
    // minutes for its connection.
    std::chrono::seconds sendFaxConnectTimeout{3000};
    // The synchronous transport: one GET with exactly the options given, the connect
    // time-out of the request already in them. Tests watch what each request is given.
    std::function<std::optional<std::string>(const std::string& url, std::string_view password,
                                             const net::HttpOptions& options)>
        fetch =
            [](const std::string& url, std::string_view password, const net::HttpOptions& options) {
                return fetchServiceReply(url, password, options);
            };
};

// Types of the controller's own state fields.
using FaxLogRows = std::optional<std::vector<std::string>>;  // nothing until the first fill
using ReplyBuffers = std::map<ConnectionId, std::string>;    // one buffer per connection
using _tableViewContents_t = FaxLogRows;
using receivedData_t = ReplyBuffers;
using faxTitle_t = TextArray*;
using faxNumber_t = TextArray*;
using faxStatus_t = TextArray*;
using faxDate_t = TextArray*;

class QuilloraAppDelegate final : public ConnectionDelegate {
public:
    explicit QuilloraAppDelegate(ControllerServices services);
    ~QuilloraAppDelegate() override;
    QuilloraAppDelegate(const QuilloraAppDelegate&) = delete;
    QuilloraAppDelegate& operator=(const QuilloraAppDelegate&) = delete;

    // The application object's messages.
    bool applicationShouldTerminateAfterLastWindowClosed();
    void applicationDidFinishLaunching();

    // Window set-up: once when the window is loaded and wired, again after a log-in.
    void awakeFromNib();

    // The fax-log table's data source.
    int numberOfRowsInTableView(TableView* table);
    std::optional<std::string> tableViewObjectValueForTableColumnRow(
        TableView* table, std::string_view columnIdentifier, int row);

    // The asynchronous transport's callbacks.
    void connectionDidReceiveResponse(ConnectionId connection, int statusCode) override;
    void connectionDidReceiveData(ConnectionId connection, std::string_view bytes) override;
    void connectionDidFailWithError(ConnectionId connection, std::string_view error) override;
    void connectionDidFinishLoading(ConnectionId connection) override;

    // Asks the service for the credit balance and shows it.
    void getCredits();

#define QUILLORA_DECLARE_ACTION(name) void name(Control* sender);
    QUILLORA_ACTIONS(QUILLORA_DECLARE_ACTION)
#undef QUILLORA_DECLARE_ACTION

    // The two message texts that several alerts share.
    std::string introductionText() const;
    std::string communicationProblemText() const;

    // Accessors and fields, in declaration order.
#define QUILLORA_OUTLET_MEMBERS(Kind, field, property, setter) \
public:                                                        \
    Kind* property() const noexcept {                          \
        return field##_;                                       \
    }                                                          \
    void setter(Kind* value) noexcept {                        \
        field##_ = value;                                      \
    }                                                          \
                                                               \
private:                                                       \
    Kind* field##_ = nullptr;
#define QUILLORA_ARRAY_MEMBERS(field, setter) \
public:                                       \
    TextArray* field() const noexcept {       \
        return field##_;                      \
    }                                         \
    void setter(TextArray* value) noexcept {  \
        field##_ = value;                     \
    }                                         \
                                              \
private:                                      \
    TextArray* field##_ = nullptr;
#define QUILLORA_STATE_MEMBER(field) \
private:                             \
    field##_t field{};
    QUILLORA_FIELDS(QUILLORA_OUTLET_MEMBERS, QUILLORA_ARRAY_MEMBERS, QUILLORA_STATE_MEMBER)
#undef QUILLORA_OUTLET_MEMBERS
#undef QUILLORA_ARRAY_MEMBERS
#undef QUILLORA_STATE_MEMBER

private:
    enum class UploadOutcome { Uploaded, NotConnected, TransferFailed };

    // The window's operations; `window()` is the getter of the outlet of that name.
    WindowInterface& ui() {
        return services_.window;
    }
    const InstallationSettings& settings() const {
        return services_.settings;
    }

    // Alerts and texts.
    void showAlert(std::string_view title, std::string_view text);
    void showLoginRequiredAlert();
    std::string introductionText(std::string_view lastLine) const;

    // The busy indicator's four idioms.
    void showBusyIndicator();
    void hideBusyIndicator();
    void stopBusyIndicator();
    void resetBusyIndicator();

    // The pay area's two states.
    void openPayArea(const std::string& pageURL);
    void closePayArea();

    // The account tab's three states.
    void showLoggedInAccountTab();
    void showLoggedOutAccountTab(bool afterLogOut);

    // Requests.
    StoredLogin storedLogin();
    std::optional<std::string> fetchReply(const std::string& url,
                                          std::optional<std::chrono::seconds> connectTimeout,
                                          std::string_view password);
    bool startServiceConnection(const std::string& url);
    void dispatchAsynchronousReply(const std::string& reply);

    // Sending a fax.
    bool faxNumberAccepted();
    std::string uniqueFaxID();
    UploadOutcome uploadDocument(std::string& remoteFileName);
    std::optional<std::string> sendFaxRequest(const std::string& loginName,
                                              const std::string& faxID,
                                              const std::optional<std::string>& remoteFileName);
    void reportSendFaxReply(const std::optional<std::string>& reply);
    void showPendingNotice();

    // Fax log and placeholders.
    void requireLogin(std::string_view logLine);

    ControllerServices services_;
};

}  // namespace quillora
