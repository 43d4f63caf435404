// Sending a fax end to end: the form, the upload to a real FTP server and the request
// that asks the stand-in service to queue the fax.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/fax_date.h"
#include "e2e_fixture.h"
#include "ftp_scripted_peer.h"

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

// The one alert expected after the service accepts a fax.
const Alert kPendingNotice{"Quillora Fax Pending",
                           "Your fax has been submitted.\nWe are attempting to send your "
                           "fax.\n\nYou can check the Fax Status in 5 minutes."};

class SendFaxTest : public ServiceTest {
protected:
    void SetUp() override {
        // The folder name takes the process ID and the test name, so parallel runs and tests never
        // share documents.
        documents = fs::temp_directory_path() /
                    ("quillora-documents-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(documents);
        logInAsDemo();
        // The country title keeps its trailing blank. The attention text has an ampersand, and the
        // cover text mixes "\n" with "\r\n", so the request's encoding of each is checked.
        h.window.choosePopUpEntry("sf_countryBtn", "Japan ");
        h.window.type("sf_fromTxt", "Ann Example");
        h.window.type("sf_faxNumberTxt", "0312345678");
        h.window.type("sf_attentionTxt", "Dr. Bob & Co");
        h.window.type("sf_coverTxt", "First line\nSecond line\r\nThird");
        // Clearing the requests and counting the alerts here means each test sees only what its
        // send causes, not the login's traffic.
        service.clearRequests();
        alertsBefore = h.window.alerts().size();
    }
    void TearDown() override { fs::remove_all(documents); }

    fs::path writeDocument(const std::string& name, const std::string& content) {
        // u8path reads the name as UTF-8, so names with non-ASCII letters reach the disk
        // unchanged.
        const fs::path path = documents / fs::u8path(name);
        // Binary mode keeps the bytes exact. The stream closes at the end of the statement, so the
        // file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    void attach(const fs::path& path) {
        // The file chooser is scripted first, because the button click opens it and takes the path
        // it returns.
        h.window.scriptChooseFile(path.string());
        h.controller.selectFileButtonClicked(nullptr);
    }
    // The paths of the requests the service received since the set-up, in order.
    std::vector<std::string> pathsRequested() const {
        std::vector<std::string> paths;
        for (const RecordedRequest& request : service.requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }
    std::vector<Alert> newAlerts() const {
        // Only the alerts shown since SetUp recorded the count.
        return {h.window.alerts().begin() + static_cast<std::ptrdiff_t>(alertsBefore),
                h.window.alerts().end()};
    }
    std::string expectedFaxID() const {
        // The fax ID is the demo user ID followed by the date text of this fixed time. A retry
        // must name the same ID, so a kept form and a repeated request are both compared against
        // it.
        return std::string(StandInService::kDemoUserID) + uniqueFaxIDDateText(1797239225930.0);
    }
    // After a failure the form keeps the sender, the number and the fax ID, so a retry sends the
    // same fax.
    void expectFormKept() const {
        EXPECT_EQ(h.window.text("sf_fromTxt"), "Ann Example");
        EXPECT_EQ(h.window.text("sf_faxNumberTxt"), "0312345678");
        EXPECT_EQ(h.window.text("sf_uniqueFaxID"), expectedFaxID());
    }
    // After a queued fax, these six fields are emptied and the e-mail field is set back to the
    // login name.
    void expectFormEmptied() const {
        for (const char* field : {"sf_fromTxt", "sf_faxNumberTxt", "sf_attentionTxt", "sf_coverTxt",
                                  "sf_upload1Txt", "sf_uniqueFaxID"}) {
            EXPECT_EQ(h.window.text(field), "") << field;
        }
        EXPECT_EQ(h.window.text("sf_emailTxt"), StandInService::kDemoLoginName);
    }

    // A second controller, logged in with its own settings, with a fax form filled in and
    // a letter attached.
    void readyToSendALetter(ControllerHarness& other) {
        // The login is stored before awakeFromNib runs, so this harness starts logged in with its
        // own installation settings.
        other.storeLogin(StandInService::kDemoLoginName, StandInService::kDemoPassword,
                         StandInService::kDemoUserID);
        other.controller.awakeFromNib();
        other.window.type("sf_faxNumberTxt", "2125551212");
        other.window.scriptChooseFile(writeDocument("letter.txt", "Dear Bob").string());
        other.controller.selectFileButtonClicked(nullptr);
        // The counts in a test then cover only the send: one credits request there is the refresh
        // before the balance check.
        service.clearRequests();
    }

    fs::path documents;
    std::size_t alertsBefore = 0;
};

TEST_F(SendFaxTest, WithoutADocumentTheRequestCarriesTheFormAndTheFaxIsQueued) {
    h.controller.sf_faxNow(nullptr);

    EXPECT_EQ(newAlerts(), std::vector<Alert>{kPendingNotice});
    const auto requests = service.requestsTo(kSendFaxPath);
    ASSERT_EQ(requests.size(), 1u);
    // The keys must come in exactly this order. Without a document no "quill" key is sent.
    EXPECT_EQ(
        keysOf(requests[0]),
        (std::vector<std::string>{"Ver", "UserID", "fromTxt", "faxNumber", "faxAttention",
                                  "country", "faxCoverTxt", "emailConfirmation", "UniqueFaxID"}));
    EXPECT_EQ(valueOf(requests[0], "Ver"), "1.0b");
    EXPECT_EQ(valueOf(requests[0], "UserID"), StandInService::kDemoLoginName);
    EXPECT_EQ(valueOf(requests[0], "fromTxt"), "Ann Example");
    EXPECT_EQ(valueOf(requests[0], "faxNumber"), "0312345678");
    EXPECT_EQ(valueOf(requests[0], "faxAttention"), "Dr. Bob & Co");
    // The trailing blank of the country title goes out unchanged.
    EXPECT_EQ(valueOf(requests[0], "country"), "Japan ");
    // Each "\n" becomes "<br>"; the "\r" of a "\r\n" is kept before it.
    EXPECT_EQ(valueOf(requests[0], "faxCoverTxt"), "First line<br>Second line\r<br>Third");
    EXPECT_EQ(valueOf(requests[0], "emailConfirmation"), StandInService::kDemoLoginName);
    EXPECT_EQ(valueOf(requests[0], "UniqueFaxID"), expectedFaxID());
    expectFormEmptied();
    // Emptying the form leaves the chosen country selected.
    EXPECT_EQ(
        h.window.selectedPopUpTitle(static_cast<PopUpButton*>(h.window.control("sf_countryBtn"))),
        "Japan ");
    EXPECT_EQ(requestCount(kCreditsPath), 1u) << "only the refresh before the balance check";
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
}

TEST_F(SendFaxTest, ADocumentIsUploadedUnderItsRemoteNameAndNamedInTheRequest) {
    const std::string content(300000, 'x');
    attach(writeDocument("Fax cover \u00E4 \u4E2D.pdf", content));
    std::optional<bool> busyHiddenDuringNotice;
    std::size_t creditRequestsDuringNotice = 0;
    // Records, at the moment the notice is shown, whether the busy indicator is hidden and how
    // many credits requests have gone out.
    h.window.onAlert([&](const Alert&) {
        busyHiddenDuringNotice = h.window.hidden("busyIndicator");
        creditRequestsDuringNotice = requestCount(kCreditsPath);
    });

    h.controller.sf_faxNow(nullptr);

    // The remote name is the user ID, a hyphen, then the local file name unchanged, non-ASCII
    // letters included.
    const std::string remote =
        std::string(StandInService::kDemoUserID) + "-Fax cover \u00E4 \u4E2D.pdf";
    const fs::path stored = service.uploadDirectory() / fs::u8path(remote);
    ASSERT_TRUE(fs::exists(stored)) << stored;
    // All 300000 bytes must arrive on the server.
    EXPECT_EQ(fs::file_size(stored), content.size());
    EXPECT_EQ(newAlerts(), std::vector<Alert>{kPendingNotice});
    EXPECT_EQ(busyHiddenDuringNotice, false) << "the indicator turns until the notice is gone";
    const auto requests = service.requestsTo(kSendFaxPath);
    ASSERT_EQ(requests.size(), 1u);
    // With a document, "quill" is the last key and names the remote file.
    EXPECT_EQ(keysOf(requests[0]).back(), "quill");
    EXPECT_EQ(valueOf(requests[0], "quill"), remote);
    expectFormEmptied();
    // A refresh before the balance check and one after the notice.
    EXPECT_EQ(pathsRequested(),
              (std::vector<std::string>{std::string(kCreditsPath), std::string(kSendFaxPath),
                                        std::string(kCreditsPath)}));
    // Only one credits request before the notice, so the second refresh waits until the notice is
    // gone.
    EXPECT_EQ(creditRequestsDuringNotice, 1u);
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
}

// The service may take long to accept a fax; every other request keeps the client's
// connect time-out.
TEST_F(SendFaxTest, OnlyTheSendFaxRequestWaitsFiftyMinutesToConnect) {
    h.controller.fl_faxLogUpdate(nullptr);
    // The first send goes out with the form from SetUp and no document. The second, after a new
    // number and a letter, goes through the upload as well.
    h.controller.sf_faxNow(nullptr);
    h.window.type("sf_faxNumberTxt", "0312345678");
    attach(writeDocument("letter.txt", "Dear Bob"));
    h.controller.sf_faxNow(nullptr);

    std::map<std::string, std::set<std::chrono::milliseconds::rep>> timeouts;
    // h.fetched keeps requests from SetUp on, so the login's request is counted too.
    for (const FetchedRequest& request : h.fetched) {
        // The key is the URL from "/mobile/" up to the query. With no "?", substr takes the rest
        // of the URL.
        const std::size_t path = request.url.find("/mobile/");
        timeouts[request.url.substr(path, request.url.find('?') - path)].insert(
            request.connectTimeout.count());
    }
    const std::chrono::milliseconds standard = quickHttpOptions().connectTimeout;
    const std::chrono::milliseconds fiftyMinutes = std::chrono::minutes(50);
    // A set holds every time-out seen on a path, so one stray value on any path makes it differ.
    EXPECT_EQ(timeouts, (std::map<std::string, std::set<std::chrono::milliseconds::rep>>{
                            {std::string(kLoginPath), {standard.count()}},
                            {std::string(kCreditsPath), {standard.count()}},
                            {std::string(kFaxLogPath), {standard.count()}},
                            {std::string(kSendFaxPath), {fiftyMinutes.count()}}}));
    EXPECT_EQ(requestCount(kSendFaxPath), 2u);
}

TEST_F(SendFaxTest, AnAttachmentOfBlanksTakesThePathWithoutADocument) {
    // A text of only blanks counts as no attachment: nothing is uploaded and no "quill" key is
    // sent.
    h.window.type("sf_upload1Txt", "   ");
    h.controller.sf_faxNow(nullptr);
    const auto requests = service.requestsTo(kSendFaxPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "quill"), "(missing)");
    EXPECT_TRUE(fs::is_empty(service.uploadDirectory()));
}

TEST_F(SendFaxTest, AFailedTransferKeepsTheFormAndARetryNamesTheSameFax) {
    const fs::path document = writeDocument("letter.txt", "Dear Bob");
    attach(document);
    // The file is gone once the send starts, so the transfer fails after the attachment was
    // accepted.
    fs::remove(document);

    h.controller.sf_faxNow(nullptr);

    EXPECT_EQ(newAlerts(), (std::vector<Alert>{{"Quillora",
                                                "Sorry, we were not able to transfer your file for "
                                                "faxing.\n\nPlease try again! \n\nOr contact "
                                                "support@quillora.test for technical support."}}));
    EXPECT_EQ(requestCount(kSendFaxPath), 0u);
    // Two credits requests: one before the balance check and one after the failure.
    EXPECT_EQ(requestCount(kCreditsPath), 2u) << "the refresh follows a failed transfer too";
    expectFormKept();
    EXPECT_EQ(h.window.text("sf_upload1Txt"), document.string());
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);

    // The file is written again, and the retry names the same fax ID with the user-ID prefixed
    // remote name.
    writeDocument("letter.txt", "Dear Bob");
    h.controller.sf_faxNow(nullptr);
    const auto requests = service.requestsTo(kSendFaxPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "UniqueFaxID"), expectedFaxID());
    EXPECT_EQ(valueOf(requests[0], "quill"), "100042-letter.txt");
    EXPECT_TRUE(fs::exists(service.uploadDirectory() / "100042-letter.txt"));
}

TEST_F(SendFaxTest, AFolderCannotBeTransferred) {
    // The documents folder itself is attached; a folder is refused with the same alert as a failed
    // transfer.
    attach(documents);
    h.controller.sf_faxNow(nullptr);
    ASSERT_EQ(newAlerts().size(), 1u);
    EXPECT_TRUE(newAlerts()[0].text.starts_with("Sorry, we were not able to transfer"));
    EXPECT_EQ(requestCount(kSendFaxPath), 0u);
}

TEST_F(SendFaxTest, AFaxTheServiceDoesNotQueueKeepsTheFormForARetry) {
    // A reply other than the accepted one makes the alert say the fax was not queued.
    service.setFixedReply(std::string(kSendFaxPath), "ERR.ServiceBusy");
    h.controller.sf_faxNow(nullptr);
    ASSERT_EQ(newAlerts().size(), 1u);
    EXPECT_EQ(newAlerts()[0].title, "Quillora");
    EXPECT_NE(newAlerts()[0].text.find("not queued"), std::string::npos);
    expectFormKept();
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);

    // An empty reply is taken as queued. The retry carries the first request's fax ID, shows the
    // pending notice and empties the form.
    service.setFixedReply(std::string(kSendFaxPath), "");
    h.controller.sf_faxNow(nullptr);
    const auto requests = service.requestsTo(kSendFaxPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(valueOf(requests[0], "UniqueFaxID"), valueOf(requests[1], "UniqueFaxID"));
    EXPECT_EQ(h.window.alerts().back(), kPendingNotice);
    expectFormEmptied();
}

TEST_F(SendFaxTest, AnUploadedFaxTheServiceDoesNotQueueKeepsTheFormAndTheAttachment) {
    const fs::path document = writeDocument("letter.txt", "Dear Bob");
    attach(document);
    service.setFixedReply(std::string(kSendFaxPath), "ERR.ServiceBusy");

    h.controller.sf_faxNow(nullptr);

    ASSERT_EQ(newAlerts().size(), 1u);
    EXPECT_NE(newAlerts()[0].text.find("not queued"), std::string::npos);
    // The file does reach the server; only the queuing fails, and the form and the attachment stay
    // for a retry.
    EXPECT_TRUE(fs::exists(service.uploadDirectory() / "100042-letter.txt"));
    expectFormKept();
    EXPECT_EQ(h.window.text("sf_upload1Txt"), document.string());
    EXPECT_EQ(requestCount(kCreditsPath), 2u) << "the refresh after an upload stays";
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
}

TEST_F(SendFaxTest, AnUploadServerThatRefusesTheAccountEndsTheSendSilently) {
    InstallationSettings settings = service.settings();
    // The upload server refuses the login.
    settings.uploadPassword = "not-the-password";
    ControllerHarness other(settings);
    readyToSendALetter(other);

    other.controller.sf_faxNow(nullptr);

    // A refused login ends the send without an alert, with no fax request and no refresh. The form
    // and fax ID stay, and the password never reaches the log.
    EXPECT_TRUE(other.window.alerts().empty());
    EXPECT_EQ(requestCount(kSendFaxPath), 0u);
    EXPECT_EQ(requestCount(kCreditsPath), 1u) << "no refresh after a failed connection";
    EXPECT_EQ(other.window.text("sf_faxNumberTxt"), "2125551212");
    EXPECT_NE(other.window.text("sf_uniqueFaxID"), "");
    EXPECT_EQ(other.window.hidden("busyIndicator"), true);
    EXPECT_FALSE(other.log.contains("not-the-password"));
}

// The fax request names a file the service then takes from the upload server: it must not
// go out unless the server confirmed the whole file.
TEST_F(SendFaxTest, AnUploadTheServerDidNotConfirmEndsWithTheTransferAlert) {
    // Each script makes the scripted FTP peer misbehave in one way: it answers STOR with 226 at
    // once, or it drops the connection on SYST.
    const std::pair<const char*, std::function<void(FtpPeerScript&)>> servers[] = {
        {"STOR answered at once",
         [](FtpPeerScript& s) { s.replies["STOR"] = "226 Transfer complete"; }},
        {"the connection lost on SYST", [](FtpPeerScript& s) { s.hangUpOn = {"SYST"}; }},
    };
    for (const auto& [what, script] : servers) {
        SCOPED_TRACE(what);
        FtpPeerScript peerScript;
        // The upload host is the peer's own address and port, so only this harness's uploads reach
        // it.
        peerScript.address = "127.0.0.151";
        script(peerScript);
        ScriptedFtpPeer peer(peerScript);
        InstallationSettings settings = service.settings();
        settings.uploadHost = peer.address() + ":" + std::to_string(peer.port());
        ControllerHarness other(settings);
        readyToSendALetter(other);

        other.controller.sf_faxNow(nullptr);

        ASSERT_EQ(other.window.alerts().size(), 1u);
        EXPECT_TRUE(
            other.window.alerts()[0].text.starts_with("Sorry, we were not able to transfer"));
        // Either way the transfer alert is shown, no fax request goes out and the form keeps its
        // number.
        EXPECT_EQ(requestCount(kSendFaxPath), 0u);
        EXPECT_EQ(other.window.text("sf_faxNumberTxt"), "2125551212");
        EXPECT_EQ(other.window.hidden("busyIndicator"), true);
    }
}

}  // namespace
}  // namespace quillora::testing
