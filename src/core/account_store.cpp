#include "core/account_store.h"

#include "core/log.h"

namespace quillora {

std::string StoredLogin::loginName() {
    return preferences_.stringForKey(login_key::UserID).value_or(std::string());
}

std::string StoredLogin::serviceUserID() {
    return preferences_.stringForKey(login_key::DbUserID).value_or(std::string());
}

bool StoredLogin::isLoggedIn() {
    return !loginName().empty();
}

std::string StoredLogin::password() {
    const CredentialRead stored = credentials_.readPassword(login_key::LoginPass);
    const std::optional<std::string> leftover = preferences_.stringForKey(login_key::LoginPass);
    if (stored.status == CredentialStatus::Found) {
        // The store's password counts; a copy in the preferences must not stay in the clear.
        if (leftover) {
            removeLeftoverPassword();
        }
        return stored.password;
    }
    if (stored.status == CredentialStatus::Failed) {
        logLine("The credential store refused to read the stored password.");
    }
    if (!leftover) {
        return {};
    }
    // An older version kept the password in the preferences. It moves into the
    // credential store and leaves the preferences even when the store refuses it:
    // a password is never left lying in the clear.
    if (!credentials_.writePassword(login_key::LoginPass, *leftover)) {
        logLine("The credential store refused the password moved from the preferences.");
    }
    removeLeftoverPassword();
    return *leftover;
}

void StoredLogin::moveLeftoverPassword() {
    if (preferences_.stringForKey(login_key::LoginPass)) {
        password();
    }
}

void StoredLogin::removeLeftoverPassword() {
    preferences_.removeKey(login_key::LoginPass);
    preferences_.synchronize();
}

void StoredLogin::store(std::string_view loginName, std::string_view password,
                        std::string_view serviceUserID) {
    preferences_.setString(login_key::UserID, loginName);
    if (!credentials_.writePassword(login_key::LoginPass, password)) {
        logLine("The credential store refused the password; it is not kept.");
    }
    preferences_.removeKey(login_key::LoginPass);
    preferences_.setString(login_key::DbUserID, serviceUserID);
    preferences_.synchronize();
}

void StoredLogin::clear() {
    preferences_.setString(login_key::UserID, "");
    preferences_.setString(login_key::LoginPass, "");
    preferences_.setString(login_key::DbUserID, "");
    if (!credentials_.removePassword(login_key::LoginPass)) {
        logLine("The credential store refused to remove the stored password.");
    }
    preferences_.synchronize();
    preferences_.removePersistentDomain();
}

}  // namespace quillora
