// The libcurl reference of the upload benchmark: the same file to the same server by
// libcurl, reading the file and handing it over in the same block size as the service's
// FTP client (CURLOPT_UPLOAD_BUFFERSIZE), passive mode, timed from the start of the
// transfer to its end.
//
//   ftp_bench_curl HOST PORT USER PASSWORD LOCAL_PATH REMOTE_NAME

#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "bench_tool.h"

namespace {

std::size_t readBlock(char* buffer, std::size_t size, std::size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillora::bench;
    const UploadArgs args = uploadArgs(argc, argv);
    std::FILE* file = std::fopen(args.localPath.c_str(), "rb");
    if (!file) {
        fail("cannot open " + args.localPath);
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // curl's buffer is the block; no second one
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    const std::string url = "ftp://" + args.host + ":" + args.port + "/" + args.remoteName;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, args.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, args.password.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kUploadBlockSize));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBlock);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);

    const Stopwatch stopwatch;
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        fail(std::string("upload failed: ") + curl_easy_strerror(result));
    }
    curl_easy_cleanup(curl);
    stopwatch.report();
    std::fclose(file);
    curl_global_cleanup();
    return 0;
}
