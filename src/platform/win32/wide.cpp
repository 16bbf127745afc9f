/*
 * Converts between the program's byte strings and the UTF-16 of Windows calls, and turns system
 * error codes into short messages. Both conversions measure with one call, then fill a string of
 * that size with a second. Widening tries strict UTF-8 before the system code page; narrowing
 * tries them the other way round.
 */
#include "platform/win32/wide.hpp"

namespace orvan::platform::win32 {

namespace {

std::wstring widen_from(UINT code_page, DWORD flags, std::string_view text, bool* valid) {
  *valid = true;
  // MultiByteToWideChar fails on a length of 0, so without this exit an empty text would count as
  // invalid.
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()),
                                nullptr, 0);
  if (n <= 0) {
    *valid = false;
    return std::wstring();
  }
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

}  // namespace

std::wstring widen(std::string_view text) {
  bool valid = false;
  // The flag makes malformed UTF-8 fail instead of turning into U+FFFD; a lone byte E9 fails here
  // and is read again in the code page.
  std::wstring w = widen_from(CP_UTF8, MB_ERR_INVALID_CHARS, text, &valid);
  if (valid) return w;
  return widen_from(CP_ACP, 0, text, &valid);
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  // The system's code page when it can say the whole text, as the game's texts and the
  // arguments of programs of its time are written; UTF-8 when it cannot.
  BOOL lossy = FALSE;
  // Writes nothing: it measures, and sets lossy when some character has no exact match in the code
  // page.
  int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
  UINT code_page = n > 0 && !lossy && ::GetACP() != CP_UTF8 ? CP_ACP : CP_UTF8;
  // WideCharToMultiByte rejects WC_NO_BEST_FIT_CHARS for UTF-8.
  DWORD flags = code_page == CP_ACP ? WC_NO_BEST_FIT_CHARS : 0;
  n = ::WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr,
                            0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), s.data(), n,
                        nullptr, nullptr);
  return s;
}

std::string message(DWORD error) {
  // The errors the program meets most are said as the C library says them on every system.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_DIR_NOT_EMPTY:
      return "Directory not empty";
    default:
      break;
  }
  wchar_t* buf = nullptr;
  // The system allocates the text and stores its address in buf, hence the cast and the LocalFree.
  // Inserts such as %1 stay as they are, since no arguments are passed.
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf) text = narrow(std::wstring_view(buf, n));
  if (buf) ::LocalFree(buf);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(error);
  return text;
}

}  // namespace orvan::platform::win32
