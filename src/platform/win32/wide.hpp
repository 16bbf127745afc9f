// Conversions between the program's UTF-8 texts and the wide-character texts of the Windows
// interfaces, and the system's messages. Only for the Windows part of the platform layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvan::platform::win32 {

// The program's bytes as UTF-16: valid UTF-8 is read as UTF-8, anything else in the system's
// code page.
std::wstring widen(std::string_view text);
// UTF-16 as the program's bytes: in the system's code page when it can say the whole text
// (texts the game and its mods write in that code page then compare equal), else UTF-8.
std::string narrow(std::wstring_view text);
// The system's message for an error code, on one line.
std::string message(DWORD error);

}  // namespace orvan::platform::win32
