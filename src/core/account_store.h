#pragma once

// Where the login is kept between runs: the login name and the service's user ID in
// the application's preferences, the password in the desktop's credential store.

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

class Preferences {
public:
    virtual ~Preferences() = default;
    // Nothing when the key is missing.
    virtual std::optional<std::string> stringForKey(std::string_view key) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void removeKey(std::string_view key) = 0;
    // Writes the preferences to disk now.
    virtual void synchronize() = 0;
    // Replaces the application's whole preference domain by an empty one.
    virtual void removePersistentDomain() = 0;
};

enum class CredentialStatus { Found, NotFound, Failed };

struct CredentialRead {
    CredentialStatus status = CredentialStatus::NotFound;
    std::string password;  // only for Found
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual CredentialRead readPassword(std::string_view account) = 0;
    // False when the store refused.
    virtual bool writePassword(std::string_view account, std::string_view password) = 0;
    // False when the store refused; removing a missing item succeeds.
    virtual bool removePassword(std::string_view account) = 0;
};

namespace login_key {
inline constexpr std::string_view UserID = "userID";
inline constexpr std::string_view DbUserID = "dbUserID";
inline constexpr std::string_view LoginPass = "loginPass";  // also the credential store's account
}  // namespace login_key

// The stored login, on top of the two stores.
class StoredLogin {
public:
    StoredLogin(Preferences& preferences, CredentialStore& credentials)
        : preferences_(preferences), credentials_(credentials) {}

    // The stored login name; empty when missing.
    std::string loginName();
    // The stored service user ID; empty when missing.
    std::string serviceUserID();
    // Somebody is logged in when the stored name holds at least one character.
    bool isLoggedIn();

    // The password from the credential store. A password still held by the
    // preferences is moved into the store on the way; with neither, empty.
    std::string password();
    // Moves a password that the preferences still hold into the credential store (or
    // drops it, when the store refuses), as reading it would; asks the store nothing
    // when the preferences hold none.
    void moveLeftoverPassword();

    void store(std::string_view loginName, std::string_view password,
               std::string_view serviceUserID);
    void clear();

private:
    void removeLeftoverPassword();

    Preferences& preferences_;
    CredentialStore& credentials_;
};

}  // namespace quillora
