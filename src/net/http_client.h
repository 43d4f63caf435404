#pragma once

// A small synchronous HTTP/1.1 client that puts exactly the service's request on the
// wire: a fixed set of header lines in a fixed order, nothing else.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/socket_dial.h"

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

    // Bounds on what a peer can make the client hold or wait for; anyone on the path can
    // answer a plain HTTP request.
    // A body longer than this fails the GET, before anything is reserved for it when its
    // length is announced, and once unpacked when it comes packed. The longest real reply,
    // a fax log of a million records, is about 110 MB; a desktop has gigabytes.
    std::size_t maxBodyBytes = 256 * 1024 * 1024;
    // Interim (1xx) replies passed over before the real one; servers send one or two.
    int maxInterimReplies = 8;
    // The longest wait for the head of the reply, interim replies and the TLS handshake
    // included, counted from the connection being made: a head trickled a byte at a time
    // never falls silent, and six times the silence leaves a slow server room.
    std::chrono::milliseconds maxHeadDuration{std::chrono::seconds(120)};
    // The slowest body taken: at least this many bytes a second, averaged over each
    // window of bodyRateWindow (a body done sooner is never judged). Any real link
    // passes; a peer that sends a byte now and then, never quite falling silent, does not.
    std::size_t minBodyBytesPerSecond = 1024;
    std::chrono::milliseconds bodyRateWindow{std::chrono::seconds(30)};

    // A file of PEM certificates trusted beside the system's, for the TLS of a redirect to
    // an https URL; empty for the system's trust store alone.
    std::string extraTrustedCertificates;

    // Where host names lead; the system's resolver when empty.
    Resolver resolver;
};

std::string defaultUserAgent();

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GETs an "http://" URL; the reply body as UTF-8 text, or nothing on failure. Redirects
    // to "https://" URLs are followed over TLS, the server's certificate and name checked.
    // Nothing that goes wrong inside, an exception included, leaves it but as a failure.
    std::optional<std::string> get(std::string_view url);

    // What went wrong with the last GET.
    // One short sentence that quotes the URL (callers mask any password in it before they
    // log it); empty after a GET that gave text.
    const std::string& lastError() const noexcept;

private:
    std::optional<std::string> getOrFail(std::string_view url);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::net
