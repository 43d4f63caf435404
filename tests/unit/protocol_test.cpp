/*
 * Checks the pure helpers that build service request URLs and read the service's replies. They
 * cover percent-encoding of query values, the path and key order for each request kind, and
 * whether a reply starts with an expected code. They also cover splitting a host and port around a
 * default port, and masking a password in log text in each form it can take.
 */
#include "core/protocol.h"

#include "core/log.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(EncodeQueryValue, KeepsUnreservedBytesAndEncodesEveryOther) {
    EXPECT_EQ(encodeQueryValue("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(encodeQueryValue("a&b=c?d#e+f%g h"), "a%26b%3Dc%3Fd%23e%2Bf%25g%20h");
    EXPECT_EQ(encodeQueryValue("line\nbreak"), "line%0Abreak");
    EXPECT_EQ(encodeQueryValue("\u00C4rger"), "%C3%84rger");
    EXPECT_EQ(encodeQueryValue("<br>"), "%3Cbr%3E");
    EXPECT_EQ(encodeQueryValue(""), "");
}

// Values are positional: the request kind fixes the path and the keys, and the nth value fills the
// nth key that takes one, after any fixed keys such as Ver=1.0b. The optional last argument
// appends an encoded quill key after all the others. The order form and payment pages come back as
// https, the rest as http.
TEST(ServiceRequestURL, EveryRequestHasItsPathAndKeysInOrder) {
    const std::string one[] = {"ann@example.com"};
    const std::string two[] = {"ann@example.com", "p&ss word"};
    const std::string four[] = {"ann@example.com", "pw", "Ann", "O'Neil"};
    const std::string eight[] = {
        "ann@example.com", "Ann",  "2125551212",      "Bob",
        "Japan ",          "a\nb", "ann@example.com", "100042121420261015"};
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::Login, two),
              "http://fax.example.com/mobile/"
              "faxLogin.asp?loginName=ann%40example.com&loginPass=p%26ss%20word");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::PasswordReminder, one),
              "http://fax.example.com/mobile/forgotPass.asp?loginName=ann%40example.com");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::Registration, four),
              "http://fax.example.com/mobile/faxRegister.asp?pid=152&loginName=ann%40example.com"
              "&loginPass=pw&firstName=Ann&lastName=O%27Neil");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::Credits, two),
              "http://fax.example.com/mobile/getCredits.asp?Ver=1.0b&userID=ann%40example.com"
              "&lpass=p%26ss%20word");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::FaxLog, one),
              "http://fax.example.com/mobile/faxLog.asp?UserID=ann%40example.com");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::SendFax, eight),
              "http://fax.example.com/mobile/sendFax.asp?Ver=1.0b&UserID=ann%40example.com"
              "&fromTxt=Ann&faxNumber=2125551212&faxAttention=Bob&country=Japan%20"
              "&faxCoverTxt=a%0Ab&emailConfirmation=ann%40example.com"
              "&UniqueFaxID=100042121420261015");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::SendFax, eight,
                                std::string("100042-Fax cover.pdf")),
              "http://fax.example.com/mobile/sendFax.asp?Ver=1.0b&UserID=ann%40example.com"
              "&fromTxt=Ann&faxNumber=2125551212&faxAttention=Bob&country=Japan%20"
              "&faxCoverTxt=a%0Ab&emailConfirmation=ann%40example.com"
              "&UniqueFaxID=100042121420261015&quill=100042-Fax%20cover.pdf");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::OrderFormPage, {}),
              "https://fax.example.com/paypal/orderform.asp");
    EXPECT_EQ(serviceRequestURL("fax.example.com", ServiceRequest::PaymentPage, one),
              "https://fax.example.com/ssl/payment.asp?uid=ann%40example.com");
}

// An empty value still writes its key and equals sign, and the host text goes into the URL as
// given, port included.
TEST(ServiceRequestURL, EmptyValuesKeepTheirKeysAndAHostMayCarryAPort) {
    const std::string empty[] = {"", ""};
    EXPECT_EQ(serviceRequestURL("127.0.0.1:8080", ServiceRequest::Login, empty),
              "http://127.0.0.1:8080/mobile/faxLogin.asp?loginName=&loginPass=");
}

// Because & and # inside a value are encoded, a value cannot start a new key or a fragment.
TEST(ServiceRequestURL, NoValueCanAddAKey) {
    const std::string sneaky[] = {"x&quill=evil.pdf#"};
    const std::string url = serviceRequestURL("h", ServiceRequest::FaxLog, sneaky);
    EXPECT_EQ(url.find("&quill"), std::string::npos);
    EXPECT_EQ(url.find('#'), std::string::npos);
}

// A reply matches only when the code is a case-sensitive prefix starting at its first character.
// Leading whitespace, a reply shorter than the code, an empty reply and no reply at all never
// match.
TEST(ReplyBeginsWithCode, MatchesOnlyFromTheFirstCharacterExactly) {
    using reply_code::Credits;
    struct Case {
        std::optional<std::string> reply;
        std::string_view code;
        bool matches;
    } cases[] = {
        {"OK.Credits= 42 ", Credits, true},
        {"OK.Credits=", Credits, true},
        {" OK.Credits=42", Credits, false},
        {"\nOK.Credits=42", Credits, false},
        {"ok.credits=42", Credits, false},
        {"Balance: OK.Credits=42", Credits, false},
        {"OK.Credits", Credits, false},
        {"", Credits, false},
        {std::nullopt, Credits, false},
        {"OK.FaxLog=0", reply_code::FaxLog, false},
        {"OK.FaxLog,", reply_code::FaxLogEmpty, false},
        {"OK.FaxLog,a&b=c", reply_code::FaxLog, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replyBeginsWithCode(c.reply, c.code), c.matches)
            << "reply: [" << c.reply.value_or("(none)") << "] code: " << c.code;
    }
}

// A port is split off only when what follows the colon is a usable port number. An empty,
// out-of-range or non-numeric port, and an address such as ::1, leave the whole text as the host
// with the default port.
TEST(SplitHostPort, TakesAPortOnlyWhenOneIsThere) {
    struct Case {
        const char* text;
        const char* host;
        unsigned short port;
    } cases[] = {
        {"upload.example.com", "upload.example.com", 21},
        {"127.0.0.2:2121", "127.0.0.2", 2121},
        {"host:", "host:", 21},
        {"host:99999", "host:99999", 21},
        {"host:x1", "host:x1", 21},
        {"::1", "::1", 21},
    };
    for (const Case& c : cases) {
        const HostAndPort split = splitHostPort(c.text, 21);
        EXPECT_EQ(split.host, c.host) << c.text;
        EXPECT_EQ(split.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace quillora

namespace quillora {
namespace {

// The password becomes eight asterisks wherever it appears, raw or percent-encoded with hex digits
// of either case. An empty password leaves the text untouched.
TEST(MaskSecret, MasksThePasswordInEveryFormItTravelsIn) {
    const std::string password = "p&ss w\u00F6rd";
    const struct {
        std::string text;
        const char* masked;
    } cases[] = {
        {"login with p&ss w\u00F6rd failed", "login with ******** failed"},
        {"GET /x?lpass=p%26ss%20w%C3%B6rd failed", "GET /x?lpass=******** failed"},
        {"redirected to /x?lpass=p%26ss%20w%c3%b6rd", "redirected to /x?lpass=********"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskSecret(c.text, password), c.masked);
    }
    EXPECT_EQ(maskSecret("any text", ""), "any text");
}

}  // namespace
}  // namespace quillora
