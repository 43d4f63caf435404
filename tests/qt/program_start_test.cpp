// The built program itself, started as a customer starts it: main() with QSettings and
// QtKeychain, offscreen, against the stand-in service and gnome-keyring's secret service
// (tests/support/with-keyring.sh). A login stored beforehand must bring it up logged in.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>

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

}  // namespace
}  // namespace quillora::qt
