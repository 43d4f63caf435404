// The pay area of the fax-packages tab: the service's order-form and payment pages.

#include "core/protocol.h"
#include "core/quillora_app_delegate.h"

namespace quillora {

namespace {

// Must stay equal to kFaxPackagesTab in the navigation code, since both select the same tab.
constexpr int kFaxPackagesTab = 2;

}  // namespace

void QuilloraAppDelegate::closePayPal(Control*) {
    // The order-form request carries no values, so it needs no stored login.
    openPayArea(serviceRequestURL(settings().serviceHost, ServiceRequest::OrderFormPage, {}));
}

void QuilloraAppDelegate::gotoPaymentPage(Control*) {
    // Selects the packages tab first so the pay area opened next is on screen.
    ui().selectTab(quillTabView_, kFaxPackagesTab);
    closePayPal(nullptr);
}

void QuilloraAppDelegate::fc_purchaseNow(Control*) {
    // The payment page carries the stored login name; without one the user is alerted instead.
    const std::string loginName = storedLogin().loginName();
    if (loginName.empty()) {
        showLoginRequiredAlert();
        return;
    }
    const std::string values[] = {loginName};
    openPayArea(serviceRequestURL(settings().serviceHost, ServiceRequest::PaymentPage, values));
}

void QuilloraAppDelegate::retryPayWindow(Control*) {
    // Like fc_purchaseNow, but a missing login returns silently.
    const std::string loginName = storedLogin().loginName();
    if (loginName.empty()) {
        return;
    }
    const std::string values[] = {loginName};
    openPayArea(serviceRequestURL(settings().serviceHost, ServiceRequest::PaymentPage, values));
}

void QuilloraAppDelegate::closePayWindow(Control*) {
    // Hides the web view with its close and retry buttons, shows the purchase button again, then
    // refreshes credits so a purchase made in the page is counted.
    ui().setControlHidden(webView_, true);
    ui().setControlHidden(fc_closeBtn_, true);
    ui().setControlHidden(fc_retryBtn_, true);
    ui().setControlHidden(fc_purchaseNowBtn_, false);
    getCredits();
}

}  // namespace quillora
