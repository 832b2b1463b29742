#pragma once
// The program's UTF-8 text as Qt text.

#include <string_view>

#include <QString>

namespace vc::app {

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace vc::app
