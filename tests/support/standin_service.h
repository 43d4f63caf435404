#pragma once

// A stand-in of the fax service on loopback: its web server speaks every request of
// the service with a small in-memory account book, and its upload server is a real
// FTP server. It runs as a separate process (tests/support/standin_service.py) for
// as long as this object lives, and records every request its web server receives.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/installation_settings.h"

namespace quillora::testing {

struct StandInOptions {
    // Loopback address of the web server; the upload server listens on its own.
    std::string httpAddress = "127.0.0.1";
    bool withUploadServer = true;
    // Empty: a fresh temporary directory, removed with the service.
    std::filesystem::path uploadDirectory;
};

struct RecordedRequest {
    std::string rawHead;  // the request line and header lines exactly as received
    std::string path;     // e.g. "/mobile/getCredits.asp"
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
};

class StandInService {
public:
    // The account every fresh stand-in knows.
    static constexpr const char* kDemoLoginName = "demo@quillora.test";
    static constexpr const char* kDemoPassword = "demo-password";
    static constexpr const char* kDemoUserID = "100042";
    static constexpr const char* kDemoCredits = "25";
    static constexpr const char* kUploadUserName = "quillora-upload";
    static constexpr const char* kUploadPassword = "upload-secret";

    explicit StandInService(StandInOptions options = {});
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Settings that point an installation at this stand-in.
    InstallationSettings settings() const;
    std::string serviceHost() const;  // "127.0.0.1:port"
    std::filesystem::path uploadDirectory() const;

    // What the web server has received, oldest first.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    void clearRequests();

    // The account book.
    void addAccount(const std::string& loginName, const std::string& password,
                    const std::string& userID, const std::string& credits);
    void setCredits(const std::string& loginName, const std::string& credits);
    // The records of the account's fax log, each "item0&key=value&key=value...".
    void setFaxLog(const std::string& loginName, const std::vector<std::string>& records);
    // Every request to `path` (e.g. "/mobile/sendFax.asp") is answered with `reply`
    // instead of the account book's answer, until cleared with an empty reply.
    // The reply may hold any bytes.
    void setFixedReply(const std::string& path, const std::string& reply);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace quillora::testing
