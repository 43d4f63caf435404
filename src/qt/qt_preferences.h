#pragma once

// The application's preferences on QSettings: organisation and application "Quillora",
// in the native format, which on Linux is an INI file under $XDG_CONFIG_HOME. That one
// file and nothing else: no fallback to the organisation's or the system's files.

#include <QSettings>

#include "core/account_store.h"

namespace quillora::qt {

class QtPreferences final : public Preferences {
public:
    QtPreferences();

    std::optional<std::string> stringForKey(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    void removeKey(std::string_view key) override;
    void synchronize() override;
    void removePersistentDomain() override;

    // Where the preferences live on disk.
    QString fileName() const { return settings_.fileName(); }

private:
    QSettings settings_;
};

}  // namespace quillora::qt
