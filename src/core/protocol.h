#pragma once

// The fax service's protocol: every request is a GET whose query carries the values,
// and every reply is a short text that begins with a reply code.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillora {

enum class ServiceRequest {
    Login,
    PasswordReminder,
    Registration,
    Credits,
    FaxLog,
    SendFax,
    OrderFormPage,
    PaymentPage,
};

// RFC 3986 query-component encoding of the value's UTF-8 bytes: unreserved bytes
// stay, every other byte becomes "%" and two upper-case hex digits.
std::string encodeQueryValue(std::string_view value);

// The URL of `request` on `serviceHost` (a host name, optionally with ":port").
// `values` are the texts of the keys that have no fixed value, in key order; for the
// send-fax request `remoteFileName` adds the trailing "quill" pair.
std::string serviceRequestURL(std::string_view serviceHost, ServiceRequest request,
                              std::span<const std::string> values,
                              const std::optional<std::string>& remoteFileName = std::nullopt);

// A reply answers with `code` when its text begins with it, letter for letter.
// A missing or empty reply answers with no code.
bool replyBeginsWithCode(const std::optional<std::string>& reply, std::string_view code);

// Splits "host:port"; a text without a port gives `defaultPort`.
struct HostAndPort {
    std::string host;
    unsigned short port;
};
HostAndPort splitHostPort(std::string_view hostAndPort, unsigned short defaultPort);

namespace reply_code {
inline constexpr std::string_view LoginSuccessful = "OK.LoginSuccessful";
inline constexpr std::string_view LoginFailed = "OK.LoginFailed";
inline constexpr std::string_view NoLoginPass = "OK.NoLoginPass";
inline constexpr std::string_view NoCreditsToFax = "OK.NoCreditsToFax";
inline constexpr std::string_view Credits = "OK.Credits=";
inline constexpr std::string_view FaxLog = "OK.FaxLog,";
inline constexpr std::string_view FaxLogEmpty = "OK.FaxLog=0";
inline constexpr std::string_view FaxInQue = "OK.FaxInQue=";
inline constexpr std::string_view UserIDNotFound = "OK.UserIDNotFound";
inline constexpr std::string_view LoginSent = "OK.LoginSent";
inline constexpr std::string_view EmailNotFound = "OK.EmailNotFound";
inline constexpr std::string_view LoginAlreadyUsed = "OK.LoginAlreadyUsed";
inline constexpr std::string_view WrongVersion = "OK.WrongVersion";
inline constexpr std::string_view AccountCreated = "OK.AccountCreated";
}  // namespace reply_code

}  // namespace quillora
