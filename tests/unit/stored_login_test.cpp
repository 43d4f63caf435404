/*
 * Tests StoredLogin against in-memory preferences, an in-memory credential store and a log
 * capture. The login name and service user ID are kept in the preferences under userID and
 * dbUserID, and the password only in the credential store under loginPass. Reading or storing the
 * password moves any copy left in the preferences into the credential store. When the store
 * refuses, the refusal is logged without the password text. Each test gets fresh stores from the
 * fixture.
 */
#include "core/account_store.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "memory_stores.h"

namespace quillora {
namespace {

using testing::LogCapture;
using testing::MemoryCredentialStore;
using testing::MemoryPreferences;

class StoredLoginTest : public ::testing::Test {
protected:
    MemoryPreferences preferences;
    MemoryCredentialStore credentials;
    // login is built from the two stores, so they must be declared above it; members are
    // constructed in declaration order.
    StoredLogin login{preferences, credentials};
    LogCapture log;
};

TEST_F(StoredLoginTest, NobodyIsLoggedInUntilANameIsStored) {
    EXPECT_FALSE(login.isLoggedIn());
    EXPECT_EQ(login.loginName(), "");
    EXPECT_EQ(login.serviceUserID(), "");
    EXPECT_EQ(login.password(), "");
    preferences.setString("userID", " ");
    EXPECT_TRUE(login.isLoggedIn());  // one blank counts: the name is not trimmed
}

TEST_F(StoredLoginTest, StoringKeepsThePasswordOnlyInTheCredentialStore) {
    preferences.values["loginPass"] = "old";
    // The blank before the name and the blank inside the password are kept as given.
    login.store(" ann@example.com", "pa ss", "100042");
    EXPECT_EQ(preferences.values.at("userID"), " ann@example.com");
    EXPECT_EQ(preferences.values.at("dbUserID"), "100042");
    EXPECT_FALSE(preferences.values.contains("loginPass"));
    EXPECT_EQ(credentials.passwords.at("loginPass"), "pa ss");
    EXPECT_EQ(login.password(), "pa ss");
    // At least one synchronization shows the preferences were written back after the change.
    EXPECT_GE(preferences.synchronizations, 1);
}

TEST_F(StoredLoginTest, APasswordLeftInThePreferencesMovesIntoTheCredentialStore) {
    preferences.values = {{"userID", "ann"}, {"loginPass", "legacy"}};
    EXPECT_EQ(login.password(), "legacy");
    EXPECT_FALSE(preferences.values.contains("loginPass"));
    EXPECT_EQ(credentials.passwords.at("loginPass"), "legacy");
    EXPECT_EQ(login.password(), "legacy");
}

// When the store refuses writes, the password is kept nowhere, and the log names the refusal
// without quoting the secret.
TEST_F(StoredLoginTest, ARefusingCredentialStoreLeavesNoPasswordBehind) {
    credentials.refuseWrites = true;
    login.store("ann", "secret", "1");
    EXPECT_FALSE(preferences.values.contains("loginPass"));
    EXPECT_TRUE(log.contains("refused"));
    EXPECT_FALSE(log.contains("secret"));

    preferences.values["loginPass"] = "legacy";
    EXPECT_EQ(login.password(), "legacy");                   // usable for this request ...
    EXPECT_FALSE(preferences.values.contains("loginPass"));  // ... but not left in the clear
    EXPECT_FALSE(log.contains("legacy"));
}

TEST_F(StoredLoginTest, ACopyLeftInThePreferencesGoesWhenTheStoreHoldsThePassword) {
    credentials.passwords["loginPass"] = "current";
    preferences.values["loginPass"] = "legacy";
    EXPECT_EQ(login.password(), "current");
    EXPECT_FALSE(preferences.values.contains("loginPass"));
    EXPECT_EQ(credentials.passwords.at("loginPass"), "current");
    EXPECT_GE(preferences.synchronizations, 1);
}

TEST_F(StoredLoginTest, MovingALeftoverPasswordAsksTheStoreOnlyWhenThereIsOne) {
    // A store that cannot be read would log its refusal if it were asked.
    credentials.refuseReads = true;
    // With no loginPass in the preferences, the store is never asked, so nothing is logged and
    // nothing is synchronized.
    login.moveLeftoverPassword();
    EXPECT_EQ(log.joined(), "");
    EXPECT_EQ(preferences.synchronizations, 0);

    credentials.refuseReads = false;
    preferences.values["loginPass"] = "legacy";
    // Once a leftover exists, the same call moves it into the store and removes it from the
    // preferences.
    login.moveLeftoverPassword();
    EXPECT_FALSE(preferences.values.contains("loginPass"));
    EXPECT_EQ(credentials.passwords.at("loginPass"), "legacy");
}

// A store that refuses reads yields an empty password even though it holds one, and the refusal is
// logged.
TEST_F(StoredLoginTest, AStoreThatCannotBeReadGivesAnEmptyPassword) {
    credentials.passwords["loginPass"] = "secret";
    credentials.refuseReads = true;
    EXPECT_EQ(login.password(), "");
    EXPECT_TRUE(log.contains("refused"));
}

// clear removes every preference key, including ones StoredLogin never wrote, along with the
// stored password.
TEST_F(StoredLoginTest, ClearingEmptiesTheWholePreferenceDomain) {
    login.store("ann", "secret", "1");
    preferences.setString("someOtherKey", "x");
    login.clear();
    EXPECT_TRUE(preferences.values.empty());
    EXPECT_TRUE(credentials.passwords.empty());
    EXPECT_FALSE(login.isLoggedIn());
}

}  // namespace
}  // namespace quillora
