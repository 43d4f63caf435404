#pragma once

// A small synchronous HTTP/1.1 client that puts exactly the service's request on the
// wire: a fixed set of header lines in a fixed order, nothing else.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::net {

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    // Silence that fails the GET while the request is written and while the reply's
    // header and a framed body are read.
    std::chrono::milliseconds dataTimeout{std::chrono::seconds(20)};
    // Silence that ends a body without framing: status 200-299, and status 500.
    std::chrono::milliseconds unframedBodySilence{std::chrono::seconds(20)};
    std::chrono::milliseconds unframedErrorBodySilence{std::chrono::seconds(3)};
    int maxRedirects = 8;
    std::size_t maxUrlLength = 2000;
};

std::string defaultUserAgent();

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setConnectTimeout(std::chrono::milliseconds timeout);

    // GETs an "http://" URL; the reply body as UTF-8 text, or nothing on failure.
    std::optional<std::string> get(std::string_view url);

    // What went wrong with the last GET.
    // One short sentence that quotes the URL (callers mask any password in it before they
    // log it); empty after a GET that gave text.
    const std::string& lastError() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::net
