#pragma once

// The password in the desktop's credential store, through QtKeychain and its libsecret
// backend. Never its plain-text fallback: a password the store refuses is not kept.

#include "core/account_store.h"

namespace quillora::qt {

class QtCredentialStore final : public CredentialStore {
public:
    // Each call waits for the store's answer in a local event loop that takes no user
    // input; asynchronous callbacks stay held meanwhile, as in any nested loop.
    CredentialRead readPassword(std::string_view account) override;
    bool writePassword(std::string_view account, std::string_view password) override;
    bool removePassword(std::string_view account) override;
};

}  // namespace quillora::qt
