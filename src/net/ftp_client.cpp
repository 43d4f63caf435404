#include "net/ftp_client.h"

namespace quillora::net {

struct FtpClient::Impl {
    FtpOptions options;
    std::string lastError;
};

FtpClient::FtpClient(FtpOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}
FtpClient::~FtpClient() = default;

void FtpClient::setHost(std::string) {}
void FtpClient::setPort(std::uint16_t) {}
void FtpClient::setUserName(std::string) {}
void FtpClient::setPassword(std::string) {}
void FtpClient::setPassive(bool) {}
void FtpClient::setTls(bool) {}
bool FtpClient::connect() {
    impl_->lastError = "not built yet";
    return false;
}
bool FtpClient::upload(std::string_view, std::string_view) { return false; }
void FtpClient::disconnect() {}
const std::string& FtpClient::lastError() const noexcept { return impl_->lastError; }

}  // namespace quillora::net
