// The built program itself, started as a customer starts it: main() with QSettings and
// QtKeychain, offscreen, against the stand-in service and gnome-keyring's secret service
// (tests/support/with-keyring.sh). A login stored beforehand must bring it up logged in.
// On an X server without a GPU (the QuietStart cases, under tests/qt/run_in_xvfb.sh),
// what reaches the terminal at start.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "controller_harness.h"
#include "core/account_store.h"
#include "qt/qt_credential_store.h"
#include "qt/qt_preferences.h"
#include "standin_service.h"

namespace quillora::qt {
namespace {

using quillora::testing::RecordedRequest;
using quillora::testing::StandInService;

// A safety net for a broken build, not a measure of speed: the program's start with
// Qt WebEngine takes a few seconds on a loaded machine.
constexpr auto kPatience = std::chrono::seconds(90);

std::string valueOf(const RecordedRequest& request, std::string_view key) {
    const auto found = std::find_if(request.query.begin(), request.query.end(),
                                    [&](const auto& pair) { return pair.first == key; });
    return found == request.query.end() ? "(missing)" : found->second;
}

// The installation's settings file, as an administrator writes it.
void writeSettings(const QString& path, const InstallationSettings& settings) {
    std::ofstream out(path.toStdString());
    out << "serviceHost = " << settings.serviceHost << "\n"
        << "serviceSiteName = " << settings.serviceSiteName << "\n"
        << "supportEmailAddress = " << settings.supportEmailAddress << "\n"
        << "uploadHost = " << settings.uploadHost << "\n"
        << "uploadUserName = " << settings.uploadUserName << "\n"
        << "uploadPassword = " << settings.uploadPassword << "\n";
}

TEST(TheBuiltProgram, ComesUpLoggedInWithTheLoginStoredBeforehand) {
    StandInService standIn;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString settingsFile = folder.filePath("quillora.conf");
    writeSettings(settingsFile, standIn.settings());
    {
        // Stored as a log-in in an earlier run stored it: the same preferences file and
        // keyring that the program is about to open, through the same classes.
        QtPreferences preferences;
        QtCredentialStore credentials;
        StoredLogin(preferences, credentials)
            .store(StandInService::kDemoLoginName, StandInService::kDemoPassword,
                   StandInService::kDemoUserID);
        ASSERT_EQ(credentials.readPassword(login_key::LoginPass).status, CredentialStatus::Found)
            << "the keyring session of with-keyring.sh is missing";
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLORA_SETTINGS", settingsFile);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine refuses to start as root with its sandbox on.
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(QUILLORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();

    // The logged-in start asks for the balance with the stored name and password.
    std::string output;
    std::vector<RecordedRequest> credits;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (credits.empty() && program.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        program.waitForReadyRead(100);
        output += program.readAll().toStdString();
        credits = standIn.requestsTo("/mobile/getCredits.asp");
    }
    const bool stillRunning = program.state() == QProcess::Running;
    // The program has no way to be told to quit, nor should it: it ends here.
    program.kill();
    program.waitForFinished();
    output += program.readAll().toStdString();

    EXPECT_TRUE(stillRunning) << output;
    ASSERT_FALSE(credits.empty()) << output;
    EXPECT_EQ(valueOf(credits.front(), "userID"), StandInService::kDemoLoginName);
    EXPECT_EQ(valueOf(credits.front(), "lpass"), StandInService::kDemoPassword);
    EXPECT_NE(output.find(std::string("Stored login name: \"") + StandInService::kDemoLoginName),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(StandInService::kDemoPassword), std::string::npos) << output;
}

// Where there is no GPU the program starts no OpenGL (QT_XCB_GL_INTEGRATION=none,
// QT_QUICK_BACKEND=software); on a machine with one it keeps OpenGL and neither notice
// comes up at all.
constexpr std::string_view kXcbNotice =
    "QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled";
constexpr std::string_view kEngineNotice = "No suitable graphics backend found";

// Starts the program on the X server of the test, has it open the fax-packages page (on
// a service nobody answers, so the page fails at once) and end when the web view is
// done with it; gives what the program wrote to standard error.
std::string standardErrorOfAStartWithThePage(
    const std::function<void(QProcessEnvironment&)>& adjust) {
    QTemporaryDir folder;
    EXPECT_TRUE(folder.isValid());
    const QString settingsFile = folder.filePath("quillora.conf");
    writeSettings(settingsFile, quillora::testing::unreachableSettings());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLORA_SETTINGS", settingsFile);
    environment.insert("QUILLORA_EXIT_AFTER_PAGE_LOAD", "1");
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("XDG_CACHE_HOME", folder.filePath("cache"));
    environment.insert("XDG_DATA_HOME", folder.filePath("data"));
    // No session bus: none is needed, and none is launched that would outlive the test.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillora-no-bus");
    for (const char* name :
         {"QT_XCB_GL_INTEGRATION", "QT_QUICK_BACKEND", "QT_LOGGING_RULES", "QT_MESSAGE_PATTERN"}) {
        environment.remove(name);
    }
    // Qt warns, in the same category and at the same level as the two notices, that
    // XDG_RUNTIME_DIR is not set: a warning that must still reach the terminal.
    environment.remove("XDG_RUNTIME_DIR");
    adjust(environment);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLORA_PROGRAM), {});
    EXPECT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    const bool finished =
        program.waitForFinished(static_cast<int>(std::chrono::milliseconds(kPatience).count()));
    if (!finished) {
        program.kill();
        program.waitForFinished();
    }
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_TRUE(finished) << errors;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    return errors;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

class QuietStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("xcb") ||
            !qEnvironmentVariableIsSet("DISPLAY")) {
            FAIL() << "run this under tests/qt/run_in_xvfb.sh: the notices come from X";
        }
    }
};

TEST_F(QuietStart, TheProgramsOwnChoiceOfNoOpenGlLeavesNoNoticeOfIt) {
    const std::string errors = standardErrorOfAStartWithThePage([](QProcessEnvironment&) {});
    EXPECT_FALSE(contains(errors, kXcbNotice)) << errors;
    EXPECT_FALSE(contains(errors, kEngineNotice)) << errors;
    // Everything else still comes through: the program's own lines and Qt's warnings.
    EXPECT_TRUE(contains(errors, "Quillora: Setting up the window.")) << errors;
    EXPECT_TRUE(contains(errors, "QStandardPaths: XDG_RUNTIME_DIR not set")) << errors;
}

TEST_F(QuietStart, AUserWhoTurnedOpenGlOffSeesTheNotices) {
    const std::string errors = standardErrorOfAStartWithThePage([](QProcessEnvironment& env) {
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        env.insert("QT_QUICK_BACKEND", "software");
    });
    EXPECT_TRUE(contains(errors, kXcbNotice)) << errors;
    EXPECT_TRUE(contains(errors, kEngineNotice)) << errors;
}

}  // namespace
}  // namespace quillora::qt
