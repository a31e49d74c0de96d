// Texts between the program (UTF-16 UString) and Qt (QString, also UTF-16).
#pragma once

#include <QString>

#include "services/desktop_services.h"

namespace vlmax {

inline QString ToQString(const UString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline UString ToUString(const QString& text) {
  return UString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

}  // namespace vlmax
