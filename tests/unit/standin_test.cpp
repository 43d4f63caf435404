#include "standin_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/protocol.h"
#include "core/text.h"
#include "net/http_client.h"

namespace quillora::testing {
namespace {

using Service = StandInService;

// Most cases need no upload server; leaving it out keeps them quicker.
StandInOptions webOnly() {
    // Only the upload-server flag changes; every other option keeps its default.
    StandInOptions options;
    options.withUploadServer = false;
    return options;
}

// Issues one GET carrying the values in order, plus quill when it is set. A failed exchange
// returns a "(no reply: …)" string instead of throwing, so a failing comparison prints the
// client's error rather than aborting the test.
std::string ask(const Service& service, ServiceRequest request, std::vector<std::string> values,
                const std::optional<std::string>& quill = std::nullopt) {
    net::HttpClient client;
    const auto reply = client.get(serviceRequestURL(service.serviceHost(), request, values, quill));
    return reply.value_or("(no reply: " + client.lastError() + ")");
}

// Sends the name and password as the two values of a Credits request.
std::string credits(const Service& service, const std::string& name, const std::string& password) {
    return ask(service, ServiceRequest::Credits, {name, password});
}

// Every value except uniqueFaxID is a fixed demo fax. A repeated uniqueFaxID is treated as the
// same fax (see RepeatedUniqueFaxIDQueuesTheFaxOnce). When quill is given, it names the uploaded
// document the fax must find.
std::string sendFax(const Service& service, const std::string& uniqueFaxID,
                    const std::optional<std::string>& quill = std::nullopt) {
    return ask(service, ServiceRequest::SendFax,
               {Service::kDemoLoginName, "Front desk", "2125551212", "Billing",
                "USA - United States", "Hello", "demo@quillora.test", uniqueFaxID},
               quill);
}

// status stays -1 when popen fails; otherwise it holds pclose's wait status, which is 0 when the
// shell command exited 0.
struct CommandResult {
    int status;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult result{-1, {}};
    // Runs the command through the shell and reads only its standard output; stderr is captured
    // only when the command redirects it, as the FTP upload does with 2>&1.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    // fread returns 0 at end of file or on error, which ends the loop; each partial read is
    // appended as it arrives.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        result.output.append(buffer, got);
    }
    // pclose waits for the child to finish, so the whole output has been read before the status is
    // known.
    result.status = ::pclose(pipe);
    return result;
}

// Sends `bytes` on a connection of its own and reads until the server closes it.
std::string exchangeRaw(const std::string& serviceHost, const std::string& bytes) {
    // Uses port 80 when serviceHost names no port. The host must be a dotted IPv4 literal, because
    // inet_pton parses it without any name lookup.
    const HostAndPort address = splitHostPort(serviceHost, 80);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(address.port);
    ::inet_pton(AF_INET, address.host.c_str(), &peer.sin_addr);
    std::string received;
    // Reads only if the connect succeeds and send writes every byte in one call. MSG_NOSIGNAL
    // makes a closed peer produce an error return instead of SIGPIPE.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(bytes.size())) {
        char buffer[4096];
        // recv returns 0 when the server closes the connection, which ends the loop; a negative
        // return stops reading and keeps whatever arrived so far.
        while (const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0)) {
            if (got < 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return received;
}

// Reads in binary mode so the bytes compare exactly; a file that cannot be opened yields an empty
// string.
std::string fileContents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Index 26 is the length of "OK.LoginSuccessful,UserID=" (3 + 15 + 1 + 7 UTF-16 units), so the
// suffix from there is the user ID alone.
TEST(StandinService, DemoLoginReplyHoldsTheUserIDFromIndex26) {
    Service service;
    const std::string reply =
        ask(service, ServiceRequest::Login, {Service::kDemoLoginName, Service::kDemoPassword});
    EXPECT_TRUE(replyBeginsWithCode(reply, reply_code::LoginSuccessful)) << reply;
    EXPECT_EQ(utf16Suffix(reply, 26), Service::kDemoUserID);
}

// One account book, asked in this order: later rows see what earlier rows changed.
TEST(StandinService, AnswersEveryRequestFromItsAccountBook) {
    // what labels the row in the failure message; reply is the exact text expected.
    struct Exchange {
        const char* what;
        ServiceRequest request;
        std::vector<std::string> values;
        std::string reply;
    };
    const std::string demo = Service::kDemoLoginName;
    const std::string password = Service::kDemoPassword;
    const std::vector<Exchange> exchanges{
        {"wrong password", ServiceRequest::Login, {demo, "Demo-password"}, "OK.LoginFailed"},
        {"unknown name",
         ServiceRequest::Login,
         {"nobody@quillora.test", password},
         "OK.LoginFailed"},
        {"empty password", ServiceRequest::Login, {demo, ""}, "OK.NoLoginPass"},
        {"empty name", ServiceRequest::Login, {"", password}, "OK.NoLoginPass"},
        {"demo credits", ServiceRequest::Credits, {demo, password}, "OK.Credits=25"},
        {"credits, wrong password", ServiceRequest::Credits, {demo, "x"}, "OK.UserIDNotFound"},
        {"reminder, known name", ServiceRequest::PasswordReminder, {demo}, "OK.LoginSent"},
        {"reminder, unknown name",
         ServiceRequest::PasswordReminder,
         {"nobody@quillora.test"},
         "OK.EmailNotFound"},
        {"registration",
         ServiceRequest::Registration,
         {"new@quillora.test", "pw", "Ann", ""},
         "OK.AccountCreated"},
        {"registration again",
         ServiceRequest::Registration,
         {"new@quillora.test", "x", "", ""},
         "OK.LoginAlreadyUsed"},
        {"registration without password",
         ServiceRequest::Registration,
         {"other@quillora.test", "", "", ""},
         "OK.NoLoginPass"},
        {"new account logs in",
         ServiceRequest::Login,
         {"new@quillora.test", "pw"},
         "OK.LoginSuccessful,UserID=100043"},
        {"new account has no credits",
         ServiceRequest::Credits,
         {"new@quillora.test", "pw"},
         "OK.NoCreditsToFax"},
        {"new account's fax log", ServiceRequest::FaxLog, {"new@quillora.test"}, "OK.FaxLog=0"},
        {"fax log of nobody",
         ServiceRequest::FaxLog,
         {"nobody@quillora.test"},
         "OK.UserIDNotFound"},
    };
    // One service serves every row, so its account book carries each row's changes forward.
    Service service(webOnly());
    for (const Exchange& exchange : exchanges) {
        EXPECT_EQ(ask(service, exchange.request, exchange.values), exchange.reply) << exchange.what;
    }
}

// The client encodes a blank as %20, so a "+" that arrives is a plus.
TEST(StandinService, DecodesValuesAsPercentEncodedUtf8) {
    Service service(webOnly());
    // The name and password contain characters that are query syntax when sent raw (+, &, =, % and
    // a blank), so the login succeeds only if each value is encoded and decoded byte for byte.
    service.addAccount("zo\u00eb+fax@quillora.test", "p&ss=w%rd 1", "777", "3");
    const struct {
        std::string name;
        std::string password;
        std::string reply;
    } cases[]{
        {"zo\u00eb+fax@quillora.test", "p&ss=w%rd 1", "OK.LoginSuccessful,UserID=777"},
        {"zo\u00eb fax@quillora.test", "p&ss=w%rd 1", "OK.LoginFailed"},
        {"zo\u00eb+fax@quillora.test", "p&ss=w%rd+1", "OK.LoginFailed"},
    };
    // The second and third cases swap + for a blank in one value and must both fail, showing that
    // the service does not read + as an encoded blank.
    for (const auto& c : cases) {
        EXPECT_EQ(ask(service, ServiceRequest::Login, {c.name, c.password}), c.reply)
            << c.name << " / " << c.password;
    }
}

// While the stored balance text starts with a positive number, the reply copies it verbatim,
// spaces and trailing words included; zero, a negative number or no number gives NoCreditsToFax.
TEST(StandinService, CreditRepliesFollowTheBalance) {
    const struct {
        std::string balance;
        std::string reply;
    } cases[]{
        {"25", "OK.Credits=25"},    {" 42 ", "OK.Credits= 42 "}, {"7 more", "OK.Credits=7 more"},
        {"0", "OK.NoCreditsToFax"}, {"-3", "OK.NoCreditsToFax"}, {"none", "OK.NoCreditsToFax"},
    };
    Service service(webOnly());
    // The same service is reused, so each setCredits replaces the balance the previous row set.
    for (const auto& c : cases) {
        service.setCredits(Service::kDemoLoginName, c.balance);
        EXPECT_EQ(credits(service, Service::kDemoLoginName, Service::kDemoPassword), c.reply)
            << "balance \"" << c.balance << "\"";
    }
}

// Starts with a balance of 2 and an empty log. The first send is queued and costs one credit.
// Repeating its unique ID returns the identical reply with no charge and no new record, leaving a
// balance of 1 and one record. A new ID takes the last credit, so a third ID finds 0 credits.
TEST(StandinService, RepeatedUniqueFaxIDQueuesTheFaxOnce) {
    Service service(webOnly());
    service.setCredits(Service::kDemoLoginName, "2");
    service.setFaxLog(Service::kDemoLoginName, {});

    const std::string first = sendFax(service, "100042-first");
    ASSERT_TRUE(replyBeginsWithCode(first, reply_code::FaxInQue)) << first;
    EXPECT_EQ(sendFax(service, "100042-first"), first);
    EXPECT_EQ(credits(service, Service::kDemoLoginName, Service::kDemoPassword), "OK.Credits=1");

    const std::string log = ask(service, ServiceRequest::FaxLog, {Service::kDemoLoginName});
    ASSERT_TRUE(replyBeginsWithCode(log, reply_code::FaxLog)) << log;
    // The reply is "OK.FaxLog" followed by one comma-separated record per fax, so two elements
    // mean exactly one record.
    const auto elements = splitText(log, ",");
    ASSERT_EQ(elements.size(), 2u) << log;
    // The record holds sendFax's fixed fax number and attention text as &key=value fields.
    EXPECT_NE(elements[1].find("&fax=2125551212&"), std::string::npos) << log;
    EXPECT_NE(elements[1].find("&attention=Billing&"), std::string::npos) << log;

    const std::string second = sendFax(service, "100042-second");
    ASSERT_TRUE(replyBeginsWithCode(second, reply_code::FaxInQue)) << second;
    EXPECT_NE(second, first);
    EXPECT_EQ(sendFax(service, "100042-third"), "OK.NoCreditsToFax");
}

// Records come back verbatim, joined by commas after "OK.FaxLog", even with odd fields such as
// date=x=y or empty values; an empty log gives OK.FaxLog=0 instead.
TEST(StandinService, FaxLogRepliesCarryTheRecordsAsSet) {
    Service service(webOnly());
    const std::vector<std::string> records{"a&date=1&fax=2&status=3&attention=4&pages=5",
                                           "b&date=x=y&fax=&status=S&attention=&pages=1"};
    service.setFaxLog(Service::kDemoLoginName, records);
    EXPECT_EQ(ask(service, ServiceRequest::FaxLog, {Service::kDemoLoginName}),
              "OK.FaxLog," + records[0] + "," + records[1]);
    service.setFaxLog(Service::kDemoLoginName, {});
    EXPECT_EQ(ask(service, ServiceRequest::FaxLog, {Service::kDemoLoginName}), "OK.FaxLog=0");
}

// 4000 records of about 50 bytes each make a reply of roughly 200 KB; it must arrive complete and
// in order.
TEST(StandinService, ALogTooLongForOneControlRequestArrivesWhole) {
    Service service(webOnly());
    std::vector<std::string> records;
    std::string expected = "OK.FaxLog";
    for (int i = 0; i < 4000; ++i) {
        records.push_back(std::to_string(i) + "&date=12/14/2026 09:07&fax=2125551212&status=Sent");
        expected += "," + records.back();
    }
    service.setFaxLog(Service::kDemoLoginName, records);
    EXPECT_EQ(ask(service, ServiceRequest::FaxLog, {Service::kDemoLoginName}), expected);
}

// The head is sent raw so that rawHead can be checked byte for byte: a lowercase header name, a
// non-ASCII byte and padding blanks are all kept. The query, by contrast, is decoded: %2B becomes
// +, a literal + stays +, %20 becomes a blank, and a key without = maps to an empty value.
TEST(StandinService, RecordsTheRawHeadAndTheDecodedQuery) {
    Service service(webOnly());
    const std::string head =
        "GET /mobile/faxLog.asp?UserID=a%2Bb+c%20d%C3%A9&flag HTTP/1.1\r\n"
        "host: Example.test\r\n"
        "X-Odd:  \xE9 kept \r\n"
        "Connection: close\r\n"
        "\r\n";
    const std::string reply = exchangeRaw(service.serviceHost(), head);
    // No account has that UserID, so the reply is UserIDNotFound inside a full HTTP response.
    EXPECT_NE(reply.find("OK.UserIDNotFound"), std::string::npos) << reply;

    const std::vector<RecordedRequest> recorded = service.requests();
    ASSERT_EQ(recorded.size(), 1u) << "control requests are not recorded";
    EXPECT_EQ(recorded[0].rawHead, head);
    EXPECT_EQ(recorded[0].path, "/mobile/faxLog.asp");
    const decltype(RecordedRequest::query) query{{"UserID", "a+b+c d\u00e9"}, {"flag", ""}};
    EXPECT_EQ(recorded[0].query, query);
    // requestsTo filters the recorded requests by exact path.
    EXPECT_EQ(service.requestsTo("/mobile/faxLog.asp").size(), 1u);
    EXPECT_TRUE(service.requestsTo("/mobile/getCredits.asp").empty());

    service.clearRequests();
    EXPECT_TRUE(service.requests().empty());
}

TEST(StandinService, RefusesQueriesThatAreNotPercentEncodedUtf8) {
    Service service(webOnly());
    // Each query breaks percent-encoded UTF-8 in a different way: a non-hex escape, an escape cut
    // short, escapes that decode to an invalid UTF-8 sequence, and raw non-ASCII bytes left
    // unencoded.
    for (const std::string query :
         {"UserID=a%ZZ", "UserID=a%4", "UserID=%C3%28", "UserID=caf\xC3\xA9"}) {
        const std::string reply =
            exchangeRaw(service.serviceHost(), "GET /mobile/faxLog.asp?" + query +
                                                   " HTTP/1.1\r\nConnection: close\r\n\r\n");
        // rfind at position 0 checks that the reply starts with this status line.
        EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << query << "\n" << reply;
        EXPECT_NE(reply.find("ERR.BadQuery"), std::string::npos) << query << "\n" << reply;
    }
}

TEST(StandinService, FixedReplyStandsInUntilCleared) {
    Service service(webOnly());
    const std::string fixed = "OK.Credits=7 more words\n";
    // The fixed reply answers any password on its path, trailing newline included, and leaves
    // every other path to the account book.
    service.setFixedReply("/mobile/getCredits.asp", fixed);
    EXPECT_EQ(credits(service, Service::kDemoLoginName, "any password"), fixed);
    EXPECT_EQ(ask(service, ServiceRequest::FaxLog, {"nobody"}), "OK.UserIDNotFound")
        << "only the named path is fixed";

    service.setFixedReply("/mobile/getCredits.asp", "");
    EXPECT_EQ(credits(service, Service::kDemoLoginName, Service::kDemoPassword),
              std::string("OK.Credits=") + Service::kDemoCredits);
}

// Uploads a local file over FTP with the service's upload credentials, checks that it lands in
// uploadDirectory under the plain remote name, then checks that sendFax succeeds only when quill
// names a file that is present.
TEST(StandinService, UploadedDocumentIsWhatTheSendFaxRequestNames) {
    Service service;
    // The local file sits beside the upload directory, not inside it, and carries the process ID
    // in its name so parallel runs do not collide.
    const std::filesystem::path local = service.uploadDirectory().parent_path() /
                                        ("standin-test-" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(local, std::ios::binary) << "%PDF-1.4 pretend\n";
    // The blank and the é must be percent-encoded in the FTP URL, while the stored file keeps the
    // plain name.
    const std::string remote = "100042-my fax \u00e9.pdf";
    const auto settings = service.settings();

    const CommandResult upload =
        run("curl -sS --fail -T '" + local.string() + "' 'ftp://" + settings.uploadUserName + ":" +
            settings.uploadPassword + "@" + settings.uploadHost + "/" + encodeQueryValue(remote) +
            "' 2>&1");
    // Removed before the assertion so that a failed upload still cleans up the local file.
    std::filesystem::remove(local);
    ASSERT_EQ(upload.status, 0) << upload.output;
    EXPECT_EQ(fileContents(service.uploadDirectory() / remote), "%PDF-1.4 pretend\n");

    EXPECT_TRUE(replyBeginsWithCode(sendFax(service, "100042-a", remote), reply_code::FaxInQue));
    EXPECT_EQ(sendFax(service, "100042-b", "100042-missing.pdf"), "ERR.FileNotFound");
}

TEST(StandinService, PagesAnswerOverTlsOnTheServicePort) {
    Service service(webOnly());
    const std::string base = "https://" + service.serviceHost() + "/";
    // -k skips certificate verification, so the service can use any certificate.
    const CommandResult orderForm = run("curl -sS --fail -k '" + base + "paypal/orderform.asp'");
    EXPECT_EQ(orderForm.status, 0);
    EXPECT_NE(orderForm.output.find("/ssl/payment.asp"), std::string::npos) << orderForm.output;

    const CommandResult payment = run("curl -sS --fail -k '" + base + "ssl/payment.asp?uid=" +
                                      encodeQueryValue("a&b+c@quillora.test") + "'");
    EXPECT_EQ(payment.status, 0);
    // The uid is HTML-escaped in the page: & becomes &amp; while + and @ are unchanged.
    EXPECT_NE(payment.output.find("a&amp;b+c@quillora.test"), std::string::npos) << payment.output;
}

// Two live services get distinct upload hosts and directories and separate account books, so
// setting the first one's credits leaves the second at 25.
TEST(StandinService, StandInsRunSideBySide) {
    Service first;
    Service second;
    EXPECT_NE(first.settings().uploadHost, second.settings().uploadHost);
    EXPECT_NE(first.uploadDirectory(), second.uploadDirectory());
    first.setCredits(Service::kDemoLoginName, "1");
    EXPECT_EQ(credits(first, Service::kDemoLoginName, Service::kDemoPassword), "OK.Credits=1");
    EXPECT_EQ(credits(second, Service::kDemoLoginName, Service::kDemoPassword), "OK.Credits=25");
}

// A directory the service created is removed with its contents when the service is destroyed; a
// directory passed in through the options outlives it.
TEST(StandinService, RemovesOnlyTheUploadDirectoryItMade) {
    std::filesystem::path made;
    {
        Service service;
        made = service.uploadDirectory();
        std::ofstream(made / "left-behind.pdf") << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(made));

    const std::filesystem::path given =
        std::filesystem::temp_directory_path() / ("standin-given-" + std::to_string(::getpid()));
    std::filesystem::create_directories(given);
    {
        StandInOptions options = webOnly();
        options.uploadDirectory = given;
        Service service(options);
    }
    EXPECT_TRUE(std::filesystem::exists(given));
    std::filesystem::remove_all(given);
}

}  // namespace
}  // namespace quillora::testing
