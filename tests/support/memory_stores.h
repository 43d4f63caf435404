#pragma once

// In-memory preferences and credential store, with switches that make them refuse.

#include <map>
#include <string>

#include "core/account_store.h"

namespace quillora::testing {

class MemoryPreferences : public Preferences {
public:
    // The std::less<> comparator lets the string_view lookups below search the map without first
    // building a std::string.
    std::map<std::string, std::string, std::less<>> values;
    int synchronizations = 0;

    std::optional<std::string> stringForKey(std::string_view key) override {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    void setString(std::string_view key, std::string_view value) override {
        values[std::string(key)] = std::string(value);
    }
    void removeKey(std::string_view key) override {
        if (const auto found = values.find(key); found != values.end()) {
            values.erase(found);
        }
    }
    void synchronize() override { ++synchronizations; }
    // Empties every key at once and leaves the synchronizations count as it was.
    void removePersistentDomain() override { values.clear(); }
};

class MemoryCredentialStore : public CredentialStore {
public:
    std::map<std::string, std::string, std::less<>> passwords;
    // While set, every read reports Failed, even for a stored account, which a test can tell apart
    // from NotFound.
    bool refuseReads = false;
    // Blocks both writing and removing: each then returns false and leaves passwords unchanged.
    bool refuseWrites = false;

    CredentialRead readPassword(std::string_view account) override {
        if (refuseReads) {
            return {CredentialStatus::Failed, {}};
        }
        const auto found = passwords.find(account);
        if (found == passwords.end()) {
            return {CredentialStatus::NotFound, {}};
        }
        return {CredentialStatus::Found, found->second};
    }
    bool writePassword(std::string_view account, std::string_view password) override {
        if (refuseWrites) {
            return false;
        }
        passwords[std::string(account)] = std::string(password);
        return true;
    }
    bool removePassword(std::string_view account) override {
        if (refuseWrites) {
            return false;
        }
        if (const auto found = passwords.find(account); found != passwords.end()) {
            passwords.erase(found);
        }
        // Removing an account that has no password still reports success.
        return true;
    }
};

}  // namespace quillora::testing
