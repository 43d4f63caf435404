#pragma once

// The controller speaks UTF-8 std::string; Qt speaks QString. Every crossing goes
// through these two, so no text is ever read in a locale-dependent encoding.

#include <QString>
#include <string>
#include <string_view>

namespace quillora::qt {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

}  // namespace quillora::qt
