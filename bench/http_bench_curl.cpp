// The libcurl reference of the HTTP benchmarks: the same GETs as http_bench_fetch, in
// one process, through one easy handle that may not reuse its connection
// (CURLOPT_FORBID_REUSE), so each GET opens a new one as the service's client does; the
// same header lines; the body collected in memory as a string (reserved at the
// announced length, as a careful user of libcurl would). libcurl unpacks gzip as the
// client does. One handle for all is the quicker of libcurl's two ways to a new
// connection each (a new easy handle each was about 15% slower here), so it is the
// stricter reference.
//
//   http_bench_curl URL-PREFIX COUNT [EXPECTED-BYTES]

#include <curl/curl.h>

#include <string>

#include "bench_tool.h"

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    body->append(data, size * count);
    return size * count;
}

// Before the first byte of the body arrives its announced length is known.
std::size_t reserveAtHead(char* line, std::size_t size, std::size_t count, void* target) {
    constexpr std::string_view field = "content-length:";
    const std::string_view header(line, size * count);
    if (header.size() > field.size()) {
        std::string name(header.substr(0, field.size()));
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name == field) {
            static_cast<std::string*>(target)->reserve(
                std::stoull(std::string(header.substr(field.size()))));
        }
    }
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillora::bench;
    const FetchArgs args = fetchArgs(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    curl_slist* headers = nullptr;
    for (const std::string_view line : kServiceHeaderLines) {
        if (!line.starts_with("Accept-Encoding")) {  // set below, so that curl unpacks
            headers = curl_slist_append(headers, std::string(line).c_str());
        }
    }

    const Stopwatch stopwatch;
    CURL* curl = curl_easy_init();
    for (int n = 1; n <= args.count; ++n) {
        std::string body;
        const std::string url = args.url(n);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, reserveAtHead);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &body);
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 200) {
            fail("request " + std::to_string(n) + " failed: " + curl_easy_strerror(result));
        }
        if (!args.accepts(body.size())) {
            fail("reply " + std::to_string(n) + " has " + std::to_string(body.size()) + " bytes");
        }
    }
    stopwatch.report();
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_global_cleanup();
    return 0;
}
