// QtCredentialStore against gnome-keyring's secret service in a private D-Bus session
// (tests/support/with-keyring.sh), and the stored login on top of it and QtPreferences.
// The cases of a store that cannot answer run in processes of their own (stores.cmake).

#include "qt/qt_credential_store.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <variant>

#include "controller_harness.h"
#include "log_capture.h"
#include "qt/qt_preferences.h"

namespace quillora::qt {
namespace {

using quillora::testing::LogCapture;

constexpr std::string_view kAccount = login_key::LoginPass;
constexpr std::string_view kOtherAccount = "otherAccount";
// Distinctive enough that finding it in a file can only mean it was written there.
const std::string kSecret = "Quill-0ra s3cret \xE2\x9C\x93";

QByteArray preferencesFile() {
    QFile file(QtPreferences().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's start as main() makes it, on the real stores, after an older version
// left the password in the preferences beside `loginName` (none when empty): a name too
// short for the credit refresh, which is where the password is read.
void startWithPasswordLeftInThePreferences(std::string_view loginName) {
    {
        QtPreferences old;
        if (!loginName.empty()) {
            old.setString(login_key::UserID, loginName);
        }
        old.setString(login_key::LoginPass, kSecret);
        old.synchronize();
        ASSERT_TRUE(preferencesFile().contains("loginPass"));
    }
    quillora::testing::RecordingWindow window;
    QtPreferences preferences;
    QtCredentialStore credentials;
    quillora::testing::ScriptedTransport transport;
    QuilloraAppDelegate controller({window,
                                    preferences,
                                    credentials,
                                    transport,
                                    quillora::testing::unreachableSettings(),
                                    {},
                                    {},
                                    {}});
    window.wire(controller);
    controller.awakeFromNib();
    EXPECT_EQ(window.blockingRuns(), 0) << "no credit request for this name";
}

constexpr std::string_view kNamesTooShortForTheService[] = {"", "a", " b "};

// Every regular file under `roots` that holds `secret`: as it is, base64-encoded, or as
// an INI file writes it, with the bytes outside ASCII escaped (QtKeychain's plain-text
// fallback writes one of the last two), found by the part before the first such byte.
QStringList filesHolding(const std::string& secret, const QStringList& roots) {
    const QByteArray plain = QByteArray::fromStdString(secret);
    const QByteArray asciiPart = plain.left(std::distance(
        plain.begin(), std::find_if(plain.begin(), plain.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > 0x7F; })));
    QStringList holders;
    for (const QString& root : roots) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray content = file.readAll();
            if (content.contains(plain) || content.contains(plain.toBase64()) ||
                (!asciiPart.isEmpty() && content.contains(asciiPart))) {
                holders << file.fileName();
            }
        }
    }
    return holders;
}

// How many items the secret service itself holds for the service "Quillora" and `account`,
// asked over D-Bus past QtKeychain. Its libsecret backend files the service under the
// attribute "server" and the key under "user".
int itemsInSecretService(std::string_view account) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusInterface service(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QDBusConnection::sessionBus());
    const QMap<QString, QString> attributes{
        {QStringLiteral("server"), QStringLiteral("Quillora")},
        {QStringLiteral("user"), QString::fromUtf8(account.data(), account.size())}};
    QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found =
        service.asyncCall(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
    found.waitForFinished();
    EXPECT_FALSE(found.isError()) << found.error().message().toStdString();
    return static_cast<int>(found.argumentAt<0>().size() + found.argumentAt<1>().size());
}

class QtCredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.removePassword(kAccount));
        ASSERT_TRUE(store.removePassword(kOtherAccount));
        QtPreferences().removePersistentDomain();
    }

    // The files that hold `secret` in the places a password could leak to: the
    // configuration folder, where the preferences and any plain-text fallback go, and
    // the throwaway home of the keyring session, where the keyring keeps its files.
    virtual QStringList filesHolding(const std::string& secret) const {
        return quillora::qt::filesHolding(
            secret, {qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()});
    }

    QtCredentialStore store;
    LogCapture log;
};

struct Read {
    std::string_view account;
    CredentialStatus status;
    std::string password;
};
struct Write {
    std::string_view account;
    std::string password;
};
struct Remove {
    std::string_view account;
};
using Step = std::variant<Read, Write, Remove>;

TEST_F(QtCredentialStoreTest, StoresReadsOverwritesAndRemovesPasswords) {
    using enum CredentialStatus;
    const Step steps[] = {
        Read{kAccount, NotFound, ""},
        Remove{kAccount},  // nothing there: still a success
        Write{kAccount, "first secret"},
        Read{kAccount, Found, "first secret"},
        Write{kAccount, "  second, \xC3\xBCnicode & blanks  "},
        Read{kAccount, Found, "  second, \xC3\xBCnicode & blanks  "},
        Read{kOtherAccount, NotFound, ""},
        Write{kOtherAccount, "other secret"},
        Read{kAccount, Found, "  second, \xC3\xBCnicode & blanks  "},
        Remove{kAccount},
        Read{kAccount, NotFound, ""},
        Read{kOtherAccount, Found, "other secret"},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        if (const auto* read = std::get_if<Read>(&step)) {
            const CredentialRead result = store.readPassword(read->account);
            EXPECT_EQ(result.status, read->status);
            EXPECT_EQ(result.password, read->password);
        } else if (const auto* write = std::get_if<Write>(&step)) {
            EXPECT_TRUE(store.writePassword(write->account, write->password));
        } else {
            EXPECT_TRUE(store.removePassword(std::get<Remove>(step).account));
        }
    }
    EXPECT_EQ(log.joined(), "");
}

TEST_F(QtCredentialStoreTest, ThePasswordLivesInTheSecretServiceOnly) {
    ASSERT_TRUE(store.writePassword(kAccount, kSecret));
    EXPECT_EQ(itemsInSecretService(kAccount), 1);
    EXPECT_EQ(filesHolding(kSecret), QStringList());

    ASSERT_TRUE(store.removePassword(kAccount));
    EXPECT_EQ(itemsInSecretService(kAccount), 0);
}

TEST_F(QtCredentialStoreTest, StoredLoginKeepsThePasswordOutOfThePreferences) {
    {
        QtPreferences preferences;
        StoredLogin(preferences, store).store("alice@example.com", kSecret, "U-77");
    }
    QtPreferences preferences;
    StoredLogin login(preferences, store);
    EXPECT_EQ(login.loginName(), "alice@example.com");
    EXPECT_EQ(login.serviceUserID(), "U-77");
    EXPECT_EQ(login.password(), kSecret);

    const QByteArray file = preferencesFile();
    EXPECT_TRUE(file.contains("userID=alice@example.com")) << file.toStdString();
    EXPECT_TRUE(file.contains("dbUserID=U-77")) << file.toStdString();
    EXPECT_FALSE(file.contains("loginPass")) << file.toStdString();
    EXPECT_EQ(filesHolding(kSecret), QStringList());
    EXPECT_FALSE(log.contains(kSecret));
}

TEST_F(QtCredentialStoreTest, APasswordLeftInThePreferencesMovesIntoTheStore) {
    {
        // As an older version left it: the password in the preferences file.
        QtPreferences old;
        old.setString(login_key::UserID, "alice@example.com");
        old.setString(login_key::LoginPass, kSecret);
        old.synchronize();
        ASSERT_TRUE(preferencesFile().contains("loginPass"));
    }
    QtPreferences preferences;
    StoredLogin login(preferences, store);
    EXPECT_EQ(login.password(), kSecret);

    const CredentialRead moved = store.readPassword(kAccount);
    EXPECT_EQ(moved.status, CredentialStatus::Found);
    EXPECT_EQ(moved.password, kSecret);
    EXPECT_FALSE(preferencesFile().contains("loginPass")) << preferencesFile().toStdString();
    EXPECT_EQ(filesHolding(kSecret), QStringList());
    // From now on the store answers.
    EXPECT_EQ(StoredLogin(preferences, store).password(), kSecret);
    EXPECT_FALSE(log.contains(kSecret));
}

TEST_F(QtCredentialStoreTest, ClearingEmptiesThePreferencesAndTheStore) {
    QtPreferences preferences;
    StoredLogin login(preferences, store);
    login.store("alice@example.com", kSecret, "U-77");
    preferences.setString("somethingElse", "kept until the log-out");
    preferences.synchronize();

    login.clear();

    EXPECT_FALSE(login.isLoggedIn());
    EXPECT_EQ(store.readPassword(kAccount).status, CredentialStatus::NotFound);
    EXPECT_EQ(itemsInSecretService(kAccount), 0);
    for (const std::string_view key : {login_key::UserID, login_key::DbUserID, login_key::LoginPass,
                                       std::string_view("somethingElse")}) {
        EXPECT_EQ(QtPreferences().stringForKey(key), std::nullopt) << key;
    }
    EXPECT_FALSE(preferencesFile().contains('=')) << preferencesFile().toStdString();
    EXPECT_EQ(log.joined(), "");
}

TEST_F(QtCredentialStoreTest, AtStartAPasswordLeftInThePreferencesMovesWhateverTheName) {
    for (const std::string_view name : kNamesTooShortForTheService) {
        SCOPED_TRACE("[" + std::string(name) + "]");
        SetUp();
        startWithPasswordLeftInThePreferences(name);

        const CredentialRead moved = store.readPassword(kAccount);
        EXPECT_EQ(moved.status, CredentialStatus::Found);
        EXPECT_EQ(moved.password, kSecret);
        EXPECT_FALSE(preferencesFile().contains("loginPass")) << preferencesFile().toStdString();
        EXPECT_EQ(filesHolding(kSecret), QStringList());
    }
    EXPECT_FALSE(log.contains(kSecret)) << log.joined();
}

// Run with no session bus, or with an event loop that does not run GLib: the store
// cannot answer, and every call must come back at once with a refusal.
class UnreachableCredentialStore : public QtCredentialStoreTest {
protected:
    void SetUp() override { QtPreferences().removePersistentDomain(); }

    // Without the keyring session the home is the real one: only the configuration
    // folder, the test's own, is searched.
    QStringList filesHolding(const std::string& secret) const override {
        return quillora::qt::filesHolding(secret, {qEnvironmentVariable("XDG_CONFIG_HOME")});
    }
};

TEST_F(UnreachableCredentialStore, RefusesEveryCallWithoutHanging) {
    EXPECT_EQ(store.readPassword(kAccount).status, CredentialStatus::Failed);
    EXPECT_FALSE(store.writePassword(kAccount, kSecret));
    EXPECT_FALSE(store.removePassword(kAccount));

    EXPECT_EQ(log.lines.size(), 3u) << log.joined();
    EXPECT_TRUE(log.contains("credential store")) << log.joined();
    EXPECT_FALSE(log.contains(kSecret)) << log.joined();
}

TEST_F(UnreachableCredentialStore, TheStoredLoginKeepsNoPasswordElsewhere) {
    QtPreferences preferences;
    StoredLogin login(preferences, store);
    login.store("alice@example.com", kSecret, "U-77");

    EXPECT_EQ(login.loginName(), "alice@example.com");
    EXPECT_EQ(preferences.stringForKey(login_key::LoginPass), std::nullopt);
    EXPECT_FALSE(preferencesFile().contains("loginPass"));
    EXPECT_EQ(filesHolding(kSecret), QStringList());
    EXPECT_EQ(login.password(), "");
    EXPECT_FALSE(log.contains(kSecret)) << log.joined();
}

TEST_F(UnreachableCredentialStore, APasswordLeftInThePreferencesLeavesThemAllTheSame) {
    QtPreferences preferences;
    preferences.setString(login_key::LoginPass, kSecret);
    preferences.synchronize();

    StoredLogin login(preferences, store);
    EXPECT_EQ(login.password(), kSecret);

    EXPECT_EQ(preferences.stringForKey(login_key::LoginPass), std::nullopt);
    EXPECT_FALSE(preferencesFile().contains("loginPass"));
    EXPECT_EQ(filesHolding(kSecret), QStringList());
    EXPECT_FALSE(log.contains(kSecret)) << log.joined();
}

TEST_F(UnreachableCredentialStore, AtStartAPasswordLeftInThePreferencesLeavesThemAllTheSame) {
    for (const std::string_view name : kNamesTooShortForTheService) {
        SCOPED_TRACE("[" + std::string(name) + "]");
        SetUp();
        startWithPasswordLeftInThePreferences(name);

        EXPECT_FALSE(preferencesFile().contains("loginPass")) << preferencesFile().toStdString();
        EXPECT_EQ(filesHolding(kSecret), QStringList());
    }
    EXPECT_TRUE(log.contains("refused")) << log.joined();
    EXPECT_FALSE(log.contains(kSecret)) << log.joined();
}

}  // namespace
}  // namespace quillora::qt
