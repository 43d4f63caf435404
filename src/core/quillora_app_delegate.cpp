/*
 * Implements the controller's launch hooks, the alert texts built from the configured site name,
 * the busy indicator's idioms and the blocking request path. Every window operation goes through
 * ui(), the WindowInterface given in ControllerServices. fetchReply runs the configured fetch
 * function inside ui().runBlocking, with HTTP options that carry the request's connect time-out.
 */
#include "core/quillora_app_delegate.h"

#include "core/fax_date.h"
#include "core/log.h"
#include "core/service_transport.h"

namespace quillora {

// Process-wide account values, defined here and declared extern in the header so that every action
// reads and writes the same copies.
std::string dbUserID;
std::string creditStr;
std::int32_t faxCredits = 0;

QuilloraAppDelegate::QuilloraAppDelegate(ControllerServices services)
    : services_(std::move(services)) {
    // A caller may leave now empty; this gives it the real clock, so later code can call it
    // without a check.
    if (!services_.now) {
        services_.now = currentTimeMillis;
    }
}

QuilloraAppDelegate::~QuilloraAppDelegate() = default;

// Returning true lets the application quit when its window closes.
bool QuilloraAppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    return true;
}

void QuilloraAppDelegate::applicationDidFinishLaunching() {
    ui().setControlEnabled(sf_countryBtn_, true);
}

// Texts ---------------------------------------------------------------------------------

std::string QuilloraAppDelegate::introductionText(std::string_view lastLine) const {
    const std::string& site = settings().serviceSiteName;
    // The site name appears twice, in the opening line and in the "not a customer" line. lastLine
    // is appended after a newline.
    return "The Mac Quillora app is available for " + site +
           " customers to use for faxing documents\n\nIf you are not a " + site + " customer\n" +
           std::string(lastLine);
}

std::string QuilloraAppDelegate::introductionText() const {
    return introductionText("Click the 'Fax Packages' icon to register for a fax package");
}

std::string QuilloraAppDelegate::communicationProblemText() const {
    return "There was a problem communicating with " + settings().serviceSiteName +
           " \n\nPlease try again.";
}

void QuilloraAppDelegate::showAlert(std::string_view title, std::string_view text) {
    ui().showAlert(title, text);
}

void QuilloraAppDelegate::showLoginRequiredAlert() {
    showAlert("Quillora", introductionText());
}

// The busy indicator ------------------------------------------------------------------

void QuilloraAppDelegate::showBusyIndicator() {
    // Showing also starts the animation. hideBusyIndicator only hides the indicator and leaves any
    // animation running, while stopBusyIndicator stops it first.
    ui().setControlHidden(busyIndicator_, false);
    ui().startAnimation(busyIndicator_);
}

void QuilloraAppDelegate::hideBusyIndicator() {
    ui().setControlHidden(busyIndicator_, true);
}

void QuilloraAppDelegate::stopBusyIndicator() {
    ui().stopAnimation(busyIndicator_);
    ui().setControlHidden(busyIndicator_, true);
}

void QuilloraAppDelegate::resetBusyIndicator() {
    // The animation starts while the indicator is hidden. With displayedWhenStopped false, the
    // indicator stays invisible once it is later stopped.
    ui().setUsesThreadedAnimation(busyIndicator_, true);
    ui().startAnimation(busyIndicator_);
    ui().setDisplayedWhenStopped(busyIndicator_, false);
    ui().setControlHidden(busyIndicator_, true);
}

// Requests ------------------------------------------------------------------------------

StoredLogin QuilloraAppDelegate::storedLogin() {
    // Built anew on each call from the shared preferences and credential store, so it holds no
    // state between actions.
    return StoredLogin(services_.preferences, services_.credentials);
}

std::optional<std::string> QuilloraAppDelegate::fetchReply(
    const std::string& url, std::optional<std::chrono::seconds> connectTimeout,
    std::string_view password) {
    // The options carry this request's connect time-out, so fetch is given exactly what it should
    // use.
    const net::HttpOptions options = withConnectTimeout(services_.httpOptions, connectTimeout);
    std::optional<std::string> reply;
    // reply is captured by reference and read only after runBlocking returns. If fetch never
    // assigns it, the result stays nullopt.
    ui().runBlocking([&] { reply = services_.fetch(url, password, options); });
    return reply;
}

}  // namespace quillora
