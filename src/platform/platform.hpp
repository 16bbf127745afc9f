// The thin layer between the program and the operating system: files and directories
// (with case-insensitive resolution on case-sensitive file systems), temporary files,
// the command interpreter, processes, the processor-time clock and the registry.
//
// Every file access of the program goes through here. A path that exists as given is used
// unchanged; otherwise each component is matched case-insensitively (ASCII letters) against
// the entries of its directory. Writes into an existing directory use its on-disk spelling,
// and a write to a file that exists under another letter case writes that file.
//
// Each system has its own implementation, chosen by the build: posix/ and win32/. On Windows
// the wide-character interfaces of the system are used throughout: the program's texts
// (paths, arguments, the environment) are bytes in the system's code page when it can say
// them, as the games and their mods write them, else UTF-8; both are read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The format dialect that the compiler checks printf-like functions against. The C++ runtime
// of MinGW formats with its own C99 printf (%zu, %lld), while the attribute's plain `printf`
// means the Microsoft runtime's there, which knows neither.
#ifdef _WIN32
#define ORVAN_PRINTF_DIALECT gnu_printf
#else
#define ORVAN_PRINTF_DIALECT printf
#endif

namespace orvan::platform {

// Whether the program is built for Windows, for the few values that differ there.
#ifdef _WIN32
inline constexpr bool windows = true;
#else
inline constexpr bool windows = false;
#endif

enum class file_kind { regular, directory, other };

struct file_status {
  file_kind kind = file_kind::other;
  std::int64_t size = 0;
  double mtime = 0;  // seconds since the epoch, with their fraction where the system keeps one
};

// The path with the system's separators (on POSIX every backslash becomes a slash).
std::string native(std::string_view path);

// The on-disk spelling of an existing path, or native(path) when nothing matches.
std::string resolve(std::string_view path);

// The path a write should use: the directory part resolved, and the file name taken from
// an existing entry that differs only in letter case, if there is one.
std::string resolve_for_write(std::string_view path);

// Status of a file; nullopt (with the system's reason in *error) when it cannot be examined.
std::optional<file_status> status(std::string_view path, std::string* error = nullptr);

bool exists(std::string_view path);
bool is_writable(std::string_view path);

// The entries of a directory in the order the system lists them, "." and ".." included;
// nullopt when it cannot be read.
std::optional<std::vector<std::string>> list_directory(std::string_view path,
                                                       std::string* error = nullptr);

// Creates a directory (0777 minus the umask). Returns the system's reason on failure.
std::optional<std::string> make_directory(std::string_view path);
// Deletes a file. Returns the system's reason on failure.
std::optional<std::string> remove_file(std::string_view path);
// Renames a file, replacing one that exists under the new name. Returns the system's reason
// on failure.
std::optional<std::string> rename_file(std::string_view from, std::string_view to);
// Gives `path` the permissions a file written in place of `target` would have: those of the
// target with owner write access when it exists, else those of a new file. Returns the
// reason on failure.
std::optional<std::string> take_permissions_of(std::string_view path, std::string_view target);
// Gives the owner write access (never world-writable). Returns the reason on failure.
std::optional<std::string> make_writable(std::string_view path);

// ---- setup programs ----

// The executable format of a file by its first bytes, as a key to compare: ELF (with its
// class, byte order, ABI and machine), Mach-O (with its CPU type), a Windows program; empty
// when the file cannot be read or is none of these.
std::string executable_format(std::string_view path);

// Whether an entry of the current directory is a setup program that a running setup
// program, whose own file has the executable format `own_format`, brings up to its version.
// On Windows: a name that matches setup-*exe from its first character, in any letter case
// (the name may go on after the "exe"). Elsewhere, since a game directory shared with
// Windows holds the Windows programs, and setup-NAME.tp2 or setup-NAME.debug beside them: a
// regular file whose name starts with "setup-" in any letter case, with an execute bit, of
// the format `own_format`. A symbolic link is never one, on either system.
bool is_setup_program(std::string_view entry, std::string_view own_format);

// A read-only handle for positioned reads.
struct in_file {
  int fd = -1;
  std::string path;
  in_file() = default;
  in_file(const in_file&) = delete;
  in_file& operator=(const in_file&) = delete;
  in_file(in_file&& other) noexcept;
  in_file& operator=(in_file&& other) noexcept;
  ~in_file();
};

// Opens a file for reading; throws failure with the system's reason.
in_file open_read(std::string_view path);
// Reads up to n bytes at offset; returns the count read (0 at the end of the file).
// Throws failure on a read error.
std::size_t read_at(const in_file& f, std::int64_t offset, char* buf, std::size_t n);
std::int64_t handle_size(const in_file& f);
void close(in_file& f);

// The first `size` bytes of an open file mapped read-only into memory, for reading many
// parts of a large file without a system call each. Empty when the system cannot map it.
struct mapped_file {
  const char* data = nullptr;
  std::size_t size = 0;
  mapped_file() = default;
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;
  mapped_file(mapped_file&& other) noexcept;
  mapped_file& operator=(mapped_file&& other) noexcept;
  ~mapped_file();
};
mapped_file map_read(const in_file& f, std::size_t size);

// An output stream: a file opened by the program, one of the standard streams, or a file
// written whole when it is closed (its bytes collect in `pending` and `commit` writes them;
// one dropped without a close writes nothing).
struct out_file {
  std::FILE* fp = nullptr;
  bool owned = false;
  std::string path;
  std::optional<std::string> pending;
  std::function<void(std::string_view)> commit;
  out_file() = default;
  out_file(const out_file&) = delete;
  out_file& operator=(const out_file&) = delete;
  out_file(out_file&& other) noexcept;
  out_file& operator=(out_file&& other) noexcept;
  ~out_file();
};

// Opens a file for writing (truncated, or appended to) in binary or text mode.
// Throws failure with the system's reason.
out_file open_write(std::string_view path, bool binary, bool append = false);
out_file standard_output();
out_file standard_error();
// Writes all bytes; throws failure when the system refuses.
void write(out_file& f, std::string_view bytes);
// Throws failure when the buffered bytes cannot be written.
void flush(out_file& f);
// Closes an owned file (standard streams are only flushed) or commits a pending one;
// throws failure on error.
void close(out_file& f);

// The directory for temporary files: TEMP, else TMPDIR, else /tmp (C:\temp on Windows).
std::string temp_directory();

// Whether a file name is that of a temporary file beside a file being written
// (temporary_name_prefix of the target's name, six hexadecimal digits, ".tmp"): what a run
// that was killed half-way through a write leaves behind.
bool is_temporary_name(std::string_view name);
// The start of the name of a temporary file beside the file named `name`: "." + name + ".".
std::string temporary_name_prefix(std::string_view name);

// Creates a new file exclusively (mode 0600 on POSIX) named prefix + `digits` random
// lower-case hexadecimal digits + suffix in dir, trying new names up to `attempts` times.
struct temp_file {
  std::string path;
  out_file file;
};
temp_file create_temp_file(std::string_view dir, std::string_view prefix, int digits,
                           std::string_view suffix, int attempts);

// Runs a command line through the system's command interpreter (/bin/sh on POSIX, the
// interpreter named by COMSPEC on Windows, cmd.exe by default) and waits for it; returns its
// exit status.
int run_shell(const std::string& command);

// A program started directly, without the command interpreter: its arguments are passed as
// they are. The standard streams are files (empty: the caller's own).
struct process_request {
  std::string program;
  std::vector<std::string> args;  // after the program path, which is the first argument
  std::string directory;          // the working directory; empty: the caller's
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;  // nullopt unsets
  std::string input;   // standard input from this file
  std::string output;  // standard output to this file (created or truncated)
  std::string errors;  // standard error to this file (created or truncated)
};
// Runs the program and waits for it; returns its exit status (128 + the signal's number for
// one ended by a signal). Throws failure when it cannot be started.
int run_process(const process_request& request);

// The text as one word of a command line for the system's command interpreter: unchanged
// when it holds no character the interpreter treats specially, otherwise quoted.
std::string quote_for_shell(std::string_view text);

// Reads one line from standard input, without its line end ("\n" or "\r\n"), after
// flushing every output stream so a prompt is visible. nullopt at the end of input, and once
// an interruption has been noted (see catch_interruptions), also while waiting for input.
std::optional<std::string> read_console_line();

// ---- durability and locking ----

// Makes what was written to the files durable, so that it survives a power cut: their
// contents, and for a directory among the paths the entries created, renamed or removed in
// it. A path that no longer exists is passed over (its directory, named too, records the
// removal). Returns the reason on failure.
std::optional<std::string> sync_paths(const std::vector<std::string>& paths);

// An exclusive lock on a file, held with the system's file lock, so that a process that is
// killed releases it. The lock file is removed when the lock is released (the object goes).
struct file_lock {
  std::intptr_t handle = -1;  // the descriptor (POSIX) or the HANDLE (Windows); -1 when none
  std::string path;
  file_lock() = default;
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;
  file_lock(file_lock&& other) noexcept;
  file_lock& operator=(file_lock&& other) noexcept;
  ~file_lock();
};
// Takes the lock of `path` (creating the file), without waiting. nullopt when another
// process holds it (*busy set) or it cannot be taken (the reason in *error).
std::optional<file_lock> try_lock_file(std::string_view path, bool* busy, std::string* error);
// Releases the lock and removes its file.
void release(file_lock& lock);

// ---- interruptions ----

// From now on, the first SIGINT or SIGTERM (on Windows Ctrl+C or Ctrl+Break) is only noted,
// for the program to stop at its next safe point; a second one ends the program at once, as
// the system's default would.
void catch_interruptions();
// The signal noted since catch_interruptions (SIGINT or SIGTERM), or 0.
int interruption();
// "SIGINT", "SIGTERM" or "signal N".
std::string signal_name(int signal);

// Whether the standard stream (0 input, 1 output, 2 error) is a terminal.
bool is_terminal(int stream);
// The height in rows of the terminal the standard stream is, when it is one (24 when the
// terminal does not say); nullopt otherwise.
std::optional<int> terminal_rows(int stream);

// Processor time used by the program, in seconds.
double cpu_seconds();

// The default value of a key under HKEY_LOCAL_MACHINE; "." off Windows or when missing.
std::string registry_default_value(const std::string& key);

// The executable's path as the system reports it.
std::string executable_path();

// The program's arguments, the program path as invoked first: those main received, or on
// Windows the command line the process was started with, in the program's bytes.
std::vector<std::string> arguments(int argc, char** argv);

// Text as it is written to a file opened in text mode: with CR LF line ends on Windows, as
// it is elsewhere.
std::string text_mode(std::string_view text);

// Text read as from a file opened in text mode: on Windows each CR LF line end becomes LF;
// elsewhere the text is unchanged.
std::string text_mode_read(std::string text);

// Sets a file's modification time (seconds since the epoch). Returns the reason on failure.
std::optional<std::string> set_modification_time(std::string_view path, double mtime);

std::optional<std::string> get_env(const char* name);

// Forgets every cached directory listing (after outside programs may have changed files).
void forget_cached_directories();

}  // namespace orvan::platform
