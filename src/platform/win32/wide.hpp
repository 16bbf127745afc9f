// Conversions between the program's UTF-8 texts and the wide-character texts of the Windows
// interfaces, and the system's messages. Only for the Windows part of the platform layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvan::platform::win32 {

// UTF-8 as UTF-16; a text that is not valid UTF-8 (a name written in the system's code page)
// is read in the system's code page.
std::wstring widen(std::string_view text);
// UTF-16 as UTF-8.
std::string narrow(std::wstring_view text);
// The system's message for an error code, on one line.
std::string message(DWORD error);

}  // namespace orvan::platform::win32
