/*
 * Runs the program in forked children for tests and wraps the FIFO calls. One runner calls the
 * driver inside the fork, so it can hand in a file system with a planned crash; the change count
 * returns through a pipe and is checked against the exit status. The other executes the built
 * binary and returns at once, leaving the wait to its caller.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "driver/driver.hpp"
#include "platform/file_system.hpp"
#include "platform/seams.hpp"
#include "support/system.hpp"

namespace orvan::test_system {

bool make_fifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

int open_nonblocking(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NONBLOCK);
}

void close_descriptor(int fd) {
  ::close(fd);
}

// In a forked child: the program runs in `dir` with the lines of `input` as standard input,
// in a child process that ends at change n (0: none). The number of changes the run made
// up to its end or the crash; nullopt when the child did not end as planned.
std::optional<std::size_t> run_with_crash(const std::string& dir,
                                          const std::vector<std::string>& argv,
                                          const std::string& input, std::size_t n) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    if (::chdir(dir.c_str()) != 0) std::_Exit(2);
    // The child inherits directory listings cached before the chdir.
    platform::forget_cached_directories();
    platform::fault_plan plan;
    plan.crash_at = n;
    int report = pipe_fds[1];
    auto tell = [&plan, report] {
      std::string count = std::to_string(plan.changes);
      if (::write(report, count.data(), count.size()) < 0) std::_Exit(3);
    };
    // Reports first, since _Exit runs no destructors and flushes nothing, much like a kill. 137 is
    // 128 + 9, a shell's status for SIGKILL.
    plan.crash = [tell] {
      tell();
      std::_Exit(137);
    };
    platform::file_system fs = platform::with_faults(platform::disk(), plan);
    std::vector<std::string> lines;
    for (std::size_t start = 0, nl; (nl = input.find('\n', start)) != std::string::npos;
         start = nl + 1)
      lines.push_back(input.substr(start, nl - start));
    platform::scripted_console script{.input = lines};
    platform::console console = platform::scripted(script);
    driver::main_program(argv, {.files = &fs, .console = &console});
    tell();
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  std::string count;
  char buf[32];
  // Ends once every write end is closed, so the parent had to close its own first.
  for (ssize_t got; (got = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    count.append(buf, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  // With n = 5, a count of 3 means the run finished before the crash, so 0 is expected; a count of
  // 5 calls for 137.
  int expected = n == 0 || std::atol(count.c_str()) < static_cast<long>(n) ? 0 : 137;
  if (WEXITSTATUS(status) != expected) return std::nullopt;
  return static_cast<std::size_t>(std::atol(count.c_str()));
}

long start_program_child(const std::string& dir, const std::vector<std::string>& args, int input,
                         const std::string& output, int close_in_child) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // If the child kept the write end of its own input pipe, it would never see that input end.
    if (close_in_child != -1) ::close(close_in_child);
    if (::chdir(dir.c_str()) != 0) std::_Exit(2);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) std::_Exit(2);
    ::dup2(input, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<std::string> argv = {ORVAN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers borrow from argv, which must stay unchanged until execv; the null ends the
    // list.
    std::vector<char*> c;
    for (std::string& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    ::execv(ORVAN_BINARY, c.data());
    std::_Exit(127);
  }
  return pid;
}

}  // namespace orvan::test_system
