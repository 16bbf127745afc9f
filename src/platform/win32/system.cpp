// Processes, the command interpreter, the environment and the registry on Windows.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <io.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "common/failure.hpp"
#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace orvan::platform {

using win32::message;
using win32::narrow;
using win32::widen;

std::string quote_for_shell(std::string_view text) {
  // The command interpreter: a word with blanks or special characters goes between double
  // quotes (which a Windows file name cannot contain).
  bool plain = !text.empty() && text.find_first_of(" \t&|<>^()%!;,=\"") == std::string_view::npos;
  if (plain) return std::string(text);
  return "\"" + std::string(text) + "\"";
}

namespace {

// One argument of a command line as programs built with the C runtime split it again:
// between double quotes when needed, with the backslashes before a quote doubled.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      q.append(backslashes * 2 + 1, L'\\');
    else
      q.append(backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  q += L'"';
  return q;
}

struct handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  handle() = default;
  explicit handle(HANDLE x) : h(x) {}
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  ~handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

// A standard handle of this process, made inheritable so that a started program gets it.
HANDLE inheritable_standard(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  if (h != INVALID_HANDLE_VALUE && h != nullptr)
    ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

// Starts a command line with the given standard handles and environment block (nullptr:
// this process's) in the directory (empty: this one), waits for it and gives its exit code.
int start_and_wait(const std::string& what, std::wstring command_line, HANDLE in, HANDLE out,
                   HANDLE err, const std::wstring* environment, const std::string& directory) {
  std::fflush(nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring dir = widen(directory);
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT,
                        environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr,
                        directory.empty() ? nullptr : dir.c_str(), &si, &pi))
    throw failure("cannot start [" + what + "]: " + message(::GetLastError()));
  handle process(pi.hProcess);
  handle thread(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(pi.hProcess, &code))
    throw failure("cannot wait for [" + what + "]: " + message(::GetLastError()));
  return static_cast<int>(code);
}

// This process's environment with the changes, as a block for a new process: each entry
// ends with a NUL, the block with one more, names in the order the system keeps them.
std::wstring environment_block(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  auto same_name = [](std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
  };
  std::vector<std::wstring> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* e = block; e && *e; e += std::wcslen(e) + 1) {
    std::wstring_view entry(e);
    // Names such as "=C:" (the current directory of a drive) start with "=".
    std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
    bool changed = false;
    for (const auto& c : changes) changed = changed || same_name(name, widen(c.first));
    if (!changed) entries.emplace_back(entry);
  }
  if (block) ::FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes)
    if (value) entries.push_back(widen(name) + L"=" + widen(*value));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     std::wstring_view na = std::wstring_view(a).substr(0, a.find(L'=', 1));
                     std::wstring_view nb = std::wstring_view(b).substr(0, b.find(L'=', 1));
                     return std::lexicographical_compare(
                         na.begin(), na.end(), nb.begin(), nb.end(),
                         [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
                   });
  std::wstring result;
  for (const std::wstring& e : entries) {
    result += e;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

}  // namespace

int run_shell(const std::string& command) {
  // /s: the interpreter takes the text between the first and the last double quote as the
  // command, whatever quotes it holds itself; /d: no start-up commands from the registry.
  std::string interpreter = get_env("COMSPEC").value_or("cmd.exe");
  std::wstring line = quote_argument(widen(interpreter)) + L" /d /s /c \"" + widen(command) + L"\"";
  try {
    return start_and_wait(interpreter, std::move(line), inheritable_standard(STD_INPUT_HANDLE),
                          inheritable_standard(STD_OUTPUT_HANDLE),
                          inheritable_standard(STD_ERROR_HANDLE), nullptr, std::string());
  } catch (const failure&) {
    return 127;
  }
}

int run_process(const process_request& request) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  auto open = [&](const std::string& path, bool for_input, DWORD standard, handle& keep) {
    if (path.empty()) return inheritable_standard(standard);
    keep.h =
        ::CreateFileW(widen(path).c_str(), for_input ? GENERIC_READ : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                      for_input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (keep.h == INVALID_HANDLE_VALUE)
      throw failure("cannot open [" + path + "]: " + message(::GetLastError()));
    return keep.h;
  };
  handle in_keep, out_keep, err_keep;
  HANDLE in = open(request.input, true, STD_INPUT_HANDLE, in_keep);
  HANDLE out = open(request.output, false, STD_OUTPUT_HANDLE, out_keep);
  HANDLE err = open(request.errors, false, STD_ERROR_HANDLE, err_keep);
  // A relative path with a directory names the program from the directory it runs in, as
  // on POSIX systems (CreateProcess would take it from this process's directory).
  std::string program = request.program;
  bool relative = !program.empty() && program[0] != '/' && program[0] != '\\' &&
                  (program.size() < 2 || program[1] != ':');
  if (relative && !request.directory.empty() && program.find_first_of("/\\") != std::string::npos)
    program = request.directory + "/" + program;
  std::wstring line = quote_argument(widen(program));
  for (const std::string& a : request.args) line += L" " + quote_argument(widen(a));
  std::wstring environment = environment_block(request.environment);
  return start_and_wait(request.program, std::move(line), in, out, err, &environment,
                        request.directory);
}

namespace {

// The signal noted by the first interruption; the handler only reads and sets it.
volatile std::sig_atomic_t noted_signal = 0;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (noted_signal != 0) return FALSE;  // the system's default: the process ends
  noted_signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  return TRUE;
}

}  // namespace

void catch_interruptions() {
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

int interruption() {
  return noted_signal;
}

std::optional<std::string> read_console_line() {
  std::fflush(nullptr);
  std::string line;
  bool any = false;
  int c;
  while (noted_signal == 0 && (c = std::getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any || noted_signal != 0) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool is_terminal(int stream) {
  return ::_isatty(stream) != 0;
}

std::optional<int> terminal_rows(int stream) {
  if (!is_terminal(stream)) return std::nullopt;
  constexpr int unknown_height = 24;
  HANDLE h = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return unknown_height;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return rows > 0 ? rows : unknown_height;
}

std::string registry_default_value(const std::string& key) {
  // Installers of 32-bit programs record them in the registry's 32-bit view, which a 64-bit
  // program does not see by default: the native view first, then that one.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY h;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(key).c_str(), 0, KEY_QUERY_VALUE | view, &h) !=
        ERROR_SUCCESS)
      continue;
    wchar_t buf[4096];  // 8192 bytes
    DWORD size = sizeof buf;
    DWORD type = 0;
    LONG r = ::RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(h);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
    std::wstring_view value(buf, size / sizeof(wchar_t));
    return narrow(value.substr(0, value.find(L'\0')));
  }
  return ".";
}

std::string executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "orvan.exe";
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.push_back(narrow(wide[i]));
  ::LocalFree(wide);
  return r;
}

std::optional<std::string> get_env(const char* name) {
  const wchar_t* v = ::_wgetenv(widen(name).c_str());
  if (!v) return std::nullopt;
  return narrow(v);
}

}  // namespace orvan::platform
