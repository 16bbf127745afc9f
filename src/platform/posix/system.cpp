// Processes, the command interpreter, the environment and the registry on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/failure.hpp"
#include "platform/platform.hpp"

namespace orvan::platform {

std::string quote_for_shell(std::string_view text) {
  static const char safe[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./,:+=@%";
  bool plain = !text.empty() && text.find_first_not_of(safe) == std::string_view::npos;
  if (plain) return std::string(text);
  // Single quotes keep everything literal; a single quote itself is closed, escaped and
  // reopened.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  return quoted;
}

namespace {

int exit_status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace

int run_shell(const std::string& command) {
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  // The command may have created or removed files.
  forget_cached_directories();
  if (status == -1) return 127;
  return exit_status_of(status);
}

namespace {

// A program named without a directory is looked for in the directories of PATH.
std::string program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::string path = get_env("PATH").value_or("/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find(':', start), path.size());
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

}  // namespace

int run_process(const process_request& request) {
  std::fflush(nullptr);
  std::string program = program_path(request.program);
  std::vector<std::string> argv_text;
  argv_text.push_back(request.program);
  argv_text.insert(argv_text.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The environment is made here: the child only calls what is safe after a fork.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& change : request.environment) changed = changed || change.first == name;
    if (!changed) env_text.emplace_back(entry);
  }
  for (const auto& [name, value] : request.environment)
    if (value) env_text.push_back(name + "=" + *value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A pipe that closes on a successful exec tells the parent whether the child got there.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw failure("cannot start [" + request.program + "]: " + std::strerror(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw failure("cannot start [" + request.program + "]: " + std::strerror(err));
  }
  if (pid == 0) {
    ::close(report[0]);
    auto redirect = [](const std::string& path, int target, int flags) {
      if (path.empty()) return true;
      int fd = ::open(path.c_str(), flags, 0666);
      if (fd < 0) return false;
      bool ok = ::dup2(fd, target) >= 0;
      ::close(fd);
      return ok;
    };
    bool ok = (request.directory.empty() || ::chdir(request.directory.c_str()) == 0) &&
              redirect(request.input, 0, O_RDONLY) &&
              redirect(request.output, 1, O_WRONLY | O_CREAT | O_TRUNC) &&
              redirect(request.errors, 2, O_WRONLY | O_CREAT | O_TRUNC);
    if (ok) ::execve(program.c_str(), argv.data(), envp.data());
    int err = errno;
    ssize_t n = ::write(report[1], &err, sizeof err);
    (void)n;
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t got;
  do got = ::read(report[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw failure("cannot wait for [" + request.program + "]");
  }
  forget_cached_directories();
  if (got == static_cast<ssize_t>(sizeof err))
    throw failure("cannot start [" + request.program + "]: " + std::strerror(err));
  return exit_status_of(status);
}

namespace {

// The signal noted by the first interruption; the handlers only read and set it.
volatile std::sig_atomic_t noted_signal = 0;

extern "C" void on_interruption(int signal) {
  if (noted_signal != 0) {
    // The second one: the default action, delivered once this handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  noted_signal = signal;
}

// Standard input as read so far, past the lines handed out, and whether it has ended.
struct console_input {
  std::string pending;
  bool ended = false;
};
console_input& input() {
  static console_input in;
  return in;
}

}  // namespace

void catch_interruptions() {
  struct sigaction sa {};
  sa.sa_handler = on_interruption;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // file and console writes carry on; waiting for input does not
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

int interruption() {
  return noted_signal;
}

std::optional<std::string> read_console_line() {
  std::fflush(nullptr);
  auto without_cr = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  // Read directly, so that waiting for input ends when an interruption is noted (poll is
  // never restarted after a signal).
  console_input& in = input();
  for (;;) {
    std::size_t nl = in.pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = in.pending.substr(0, nl);
      in.pending.erase(0, nl + 1);
      return without_cr(std::move(line));
    }
    if (in.ended) {
      if (in.pending.empty()) return std::nullopt;
      return without_cr(std::exchange(in.pending, std::string()));
    }
    if (noted_signal != 0) return std::nullopt;
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR) in.ended = true;
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0)
      in.pending.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      in.ended = true;
  }
}

bool is_terminal(int stream) {
  return ::isatty(stream) == 1;
}

std::optional<int> terminal_rows(int stream) {
  if (!is_terminal(stream)) return std::nullopt;
  constexpr int unknown_height = 24;
  struct winsize size {};
  if (::ioctl(stream, TIOCGWINSZ, &size) != 0) return unknown_height;
  int rows = size.ws_row;
  return rows > 0 ? rows : unknown_height;
}

std::string registry_default_value(const std::string& key) {
  (void)key;
  return ".";
}

std::string executable_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "orvan";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace orvan::platform
