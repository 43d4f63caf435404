#include "qt/qt_preferences.h"

#include "core/log.h"

namespace quillora::qt {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtPreferences::QtPreferences()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillora"),
                QStringLiteral("Quillora")) {
    // Otherwise QSettings also reads the organisation's file and the system's files under
    // /etc/xdg, which the log-out cannot empty: a "userID" there would log the customer
    // back in at the next start. The preferences are the application's own file only.
    settings_.setFallbacksEnabled(false);
}

std::optional<std::string> QtPreferences::stringForKey(std::string_view key) {
    const QString name = fromUtf8(key);
    // contains() tells a missing key from one that holds empty text, which value()
    // cannot: the log-out writes empty texts before the domain goes.
    if (!settings_.contains(name)) {
        return std::nullopt;
    }
    return settings_.value(name).toString().toUtf8().toStdString();
}

void QtPreferences::setString(std::string_view key, std::string_view value) {
    settings_.setValue(fromUtf8(key), fromUtf8(value));
}

void QtPreferences::removeKey(std::string_view key) {
    settings_.remove(fromUtf8(key));
}

void QtPreferences::synchronize() {
    settings_.sync();
    // A login that silently fails to persist would look like a log-out at the next start.
    if (settings_.status() == QSettings::AccessError) {
        logLine("The preferences could not be written to " + settings_.fileName().toStdString() +
                ".");
    }
}

void QtPreferences::removePersistentDomain() {
    settings_.clear();
    synchronize();
}

}  // namespace quillora::qt
