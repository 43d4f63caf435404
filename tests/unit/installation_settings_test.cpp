/*
 * Checks parsing of the installation settings file, whose setting lines are a key, an equals sign
 * and a value. All six keys must be read, and a missing key or a line without an equals sign must
 * fail with an error naming the file. The file's path is taken from QUILLORA_SETTINGS when that is
 * set.
 */
#include "core/installation_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace quillora {
namespace {

// A complete file; its comment line and blank line are accepted. The password line shows that only
// the first equals sign splits a line and that spaces around the value are dropped, giving s3cret
// = with equals.
constexpr const char* kComplete = R"(# Quillora installation
serviceHost = fax.example.com
serviceSiteName = www.example.com
supportEmailAddress = help@example.com

uploadHost = upload.example.com
uploadUserName = uploader
uploadPassword =  s3cret = with equals
)";

TEST(InstallationSettings, ReadsEveryKey) {
    const SettingsResult result = parseInstallationSettings(kComplete, "test.conf");
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->serviceHost, "fax.example.com");
    EXPECT_EQ(result.settings->serviceSiteName, "www.example.com");
    EXPECT_EQ(result.settings->supportEmailAddress, "help@example.com");
    EXPECT_EQ(result.settings->uploadHost, "upload.example.com");
    EXPECT_EQ(result.settings->uploadUserName, "uploader");
    EXPECT_EQ(result.settings->uploadPassword, "s3cret = with equals");
}

TEST(InstallationSettings, AMissingKeyIsNamedAndNoValueIsShown) {
    for (const char* key : {"serviceHost", "serviceSiteName", "supportEmailAddress", "uploadHost",
                            "uploadUserName", "uploadPassword"}) {
        std::string text;
        std::istringstream lines(kComplete);
        for (std::string line; std::getline(lines, line);) {
            // Matching the key followed by a space removes only that key's line and leaves the
            // rest of the file valid.
            if (!line.starts_with(std::string(key) + " ")) {
                text += line + "\n";
            }
        }
        const SettingsResult result = parseInstallationSettings(text, "site.conf");
        EXPECT_FALSE(result.settings) << key;
        EXPECT_NE(result.error.find(std::string("\"") + key + "\""), std::string::npos)
            << result.error;
        EXPECT_NE(result.error.find("site.conf"), std::string::npos) << result.error;
        // The password value must never appear in the error, even when its line is still present
        // and another key is the one missing.
        EXPECT_EQ(result.error.find("s3cret"), std::string::npos) << result.error;
    }
}

TEST(InstallationSettings, ALineWithoutEqualsSignIsAnError) {
    const SettingsResult result =
        parseInstallationSettings("serviceHost fax.example.com\n", "bad.conf");
    EXPECT_FALSE(result.settings);
    // The error locates the fault by file name and by line number, counted from 1.
    EXPECT_NE(result.error.find("bad.conf, line 1"), std::string::npos) << result.error;
}

TEST(InstallationSettings, AMissingFileIsNamed) {
    const SettingsResult result = loadInstallationSettings("/nonexistent/quillora.conf");
    EXPECT_FALSE(result.settings);
    EXPECT_NE(result.error.find("/nonexistent/quillora.conf"), std::string::npos);
}

TEST(InstallationSettings, TheEnvironmentMayNameAnotherFile) {
    // The process id keeps concurrent runs from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("quillora-settings-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(path) << kComplete;
    ::setenv("QUILLORA_SETTINGS", path.c_str(), 1);
    EXPECT_EQ(installationSettingsPath(), path);
    const SettingsResult result = loadInstallationSettings(installationSettingsPath());
    EXPECT_TRUE(result.settings) << result.error;
    ::unsetenv("QUILLORA_SETTINGS");
    // Once the variable is cleared the path falls back to the fixed default, and the temporary
    // file is removed only afterwards.
    EXPECT_EQ(installationSettingsPath(), "/etc/quillora/quillora.conf");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quillora
