#pragma once
// The program's text (UTF-8 std::string) handed to Qt, at the boundary where
// a widget or a Qt call wants a QString.
#include <QString>

#include <string>

#include "platform/os/textfile.h"

namespace platform {

// Bytes that are no UTF-8 (a path named in another code page) show as their
// Windows-1252 letters rather than as replacement marks.
inline QString Q(const std::string& text) { return QString::fromStdString(ShownText(text)); }

}  // namespace platform
