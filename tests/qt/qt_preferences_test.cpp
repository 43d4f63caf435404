// QtPreferences against real INI files in the throwaway folder that the test main sets.

#include "qt/qt_preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "log_capture.h"

namespace quillora::qt {
namespace {

using quillora::testing::LogCapture;

class QtPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(copies_.isValid());
        QtPreferences preferences;
        preferences.removePersistentDomain();
        file_ = preferences.fileName();
    }

    // What the file on disk holds, read by a parser that has never seen this process's
    // QSettings: a copy of the file under another name, which Qt's cache of open files
    // cannot answer for. No QSettings object of the file is made here: its end would
    // write out what the object under test has left unwritten.
    QSettings& onDisk() {
        const QString copy = copies_.filePath(QString::number(++copyCount_) + ".conf");
        if (QFile::exists(file_)) {
            EXPECT_TRUE(QFile::copy(file_, copy));
        }
        disk_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
        return *disk_;
    }
    std::optional<std::string> onDisk(const char* key) {
        QSettings& disk = onDisk();
        if (!disk.contains(QString::fromUtf8(key))) {
            return std::nullopt;
        }
        return disk.value(QString::fromUtf8(key)).toString().toStdString();
    }

private:
    QString file_;
    QTemporaryDir copies_;
    int copyCount_ = 0;
    std::unique_ptr<QSettings> disk_;
};

TEST_F(QtPreferencesTest, LivesInTheApplicationsOwnIniFile) {
    const QString expected =
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("Quillora/Quillora.conf");
    EXPECT_EQ(QtPreferences().fileName(), expected);

    QtPreferences preferences;
    preferences.setString("userID", "alice@example.com");
    preferences.synchronize();
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("userID=alice@example.com"));
}

TEST_F(QtPreferencesTest, TextsComeBackExactlyAsStored) {
    // Texts that an INI file is tempted to read as something else: lists, variants,
    // comments, numbers, or padding that a parser trims.
    const std::string texts[] = {
        "alice@example.com",
        "",
        " padded ",
        "a, b, c",
        "@Variant(\\0\\0\\0\\x7f)",
        "\"quoted\"",
        "semi;colon # and hash",
        "key=value&x=y",
        "line one\nline two\r\n",
        "back\\slash",
        "true",
        "0042",
        "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xA0",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE("text: " + text);
        {
            QtPreferences preferences;
            preferences.setString("userID", text);
            EXPECT_EQ(preferences.stringForKey("userID"), text);
            preferences.synchronize();
        }
        EXPECT_EQ(QtPreferences().stringForKey("userID"), text);
        EXPECT_EQ(onDisk("userID"), text);
    }
}

TEST_F(QtPreferencesTest, AMissingKeyReadsAsNothingAndAnEmptyOneAsEmptyText) {
    QtPreferences preferences;
    EXPECT_EQ(preferences.stringForKey("userID"), std::nullopt);
    preferences.setString("userID", "");
    EXPECT_EQ(preferences.stringForKey("userID"), std::string());
    // Keys keep their letter case: the credit request's "userID" is not "UserID".
    EXPECT_EQ(preferences.stringForKey("UserID"), std::nullopt);
    EXPECT_EQ(preferences.stringForKey("userid"), std::nullopt);
}

TEST_F(QtPreferencesTest, RemovingAKeyReachesTheDisk) {
    QtPreferences preferences;
    preferences.setString("userID", "alice@example.com");
    preferences.setString("loginPass", "legacy secret");
    preferences.synchronize();
    ASSERT_EQ(onDisk("loginPass"), "legacy secret");

    preferences.removeKey("loginPass");
    preferences.removeKey("neverStored");
    EXPECT_EQ(preferences.stringForKey("loginPass"), std::nullopt);
    preferences.synchronize();

    EXPECT_EQ(onDisk("loginPass"), std::nullopt);
    EXPECT_EQ(onDisk("userID"), "alice@example.com");
}

TEST_F(QtPreferencesTest, SynchronizeWritesWhatAFreshObjectReadsBack) {
    {
        QtPreferences preferences;
        preferences.setString("userID", "alice@example.com");
        preferences.setString("dbUserID", "U-1234");
        preferences.synchronize();
        EXPECT_EQ(onDisk("dbUserID"), "U-1234");
    }
    QtPreferences fresh;
    EXPECT_EQ(fresh.stringForKey("userID"), "alice@example.com");
    EXPECT_EQ(fresh.stringForKey("dbUserID"), "U-1234");
}

TEST_F(QtPreferencesTest, RemovingTheDomainEmptiesItOnDiskToo) {
    LogCapture log;
    {
        QtPreferences preferences;
        for (const char* key : {"userID", "dbUserID", "loginPass", "somethingElse"}) {
            preferences.setString(key, "value");
        }
        preferences.synchronize();
        ASSERT_EQ(onDisk().allKeys().size(), 4);

        preferences.removePersistentDomain();
        for (const char* key : {"userID", "dbUserID", "loginPass", "somethingElse"}) {
            EXPECT_EQ(preferences.stringForKey(key), std::nullopt) << key;
        }
        // At once, not when the object goes: a crash after the log-out must not bring
        // the login back.
        EXPECT_EQ(onDisk().allKeys(), QStringList());
    }
    EXPECT_EQ(QtPreferences().stringForKey("userID"), std::nullopt);
    EXPECT_EQ(log.joined(), "");
}

TEST_F(QtPreferencesTest, FilesBesideTheApplicationsOwnAreNeverRead) {
    // The folders QSettings would fall back to: the user's, for the organisation's file,
    // and the system's (/etc/xdg), here moved to a throwaway folder for this process.
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    const QString user = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString fallbacks[] = {
        QDir(user).filePath("Quillora.conf"),
        QDir(system.path()).filePath("Quillora/Quillora.conf"),
        QDir(system.path()).filePath("Quillora.conf"),
    };
    for (const QString& fallback : fallbacks) {
        SCOPED_TRACE(fallback.toStdString());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fallback).path()));
        QFile file(fallback);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nuserID=mallory@example.com\ndbUserID=U-666\n");
        file.close();

        QtPreferences preferences;
        EXPECT_EQ(preferences.stringForKey("userID"), std::nullopt);
        EXPECT_EQ(preferences.stringForKey("dbUserID"), std::nullopt);
        preferences.setString("userID", "alice@example.com");
        preferences.removePersistentDomain();
        EXPECT_EQ(QtPreferences().stringForKey("userID"), std::nullopt);
        QFile::remove(fallback);
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       QLibraryInfo::path(QLibraryInfo::SettingsPath));
}

}  // namespace
}  // namespace quillora::qt
