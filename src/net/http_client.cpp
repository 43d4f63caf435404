#include "net/http_client.h"

#include "version.h"

namespace quillora::net {

std::string defaultUserAgent() { return std::string("Quillora/") + QUILLORA_VERSION; }

struct HttpClient::Impl {
    HttpOptions options;
    std::string lastError;
};

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}
HttpClient::~HttpClient() = default;

void HttpClient::setConnectTimeout(std::chrono::milliseconds timeout) {
    impl_->options.connectTimeout = timeout;
}

std::optional<std::string> HttpClient::get(std::string_view) {
    impl_->lastError = "not built yet";
    return std::nullopt;
}

const std::string& HttpClient::lastError() const noexcept { return impl_->lastError; }

}  // namespace quillora::net
