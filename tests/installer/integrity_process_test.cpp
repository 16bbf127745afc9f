// Killed and interrupted runs of the built program, in child processes that the test starts
// with fork and ends with signals (POSIX systems): a run killed while it holds the lock of
// the game directory, SIGINT or SIGTERM at a question, a second signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "installer/integrity_support.hpp"
#include "support/system.hpp"

namespace orvan::installer_test {
namespace {

// The built program started with standard input from a pipe the test writes, and its
// output in a file; it ends when the pipe is closed.
struct running_program {
  pid_t pid = -1;
  int input = -1;
  std::string output;

  running_program(const std::string& dir, const std::vector<std::string>& args) {
    output = dir + "/.stdout-running";
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = static_cast<pid_t>(test_system::start_program_child(dir, args, fds[0], output, fds[1]));
    ::close(fds[0]);
    input = fds[1];
  }
  ~running_program() {
    if (input >= 0) ::close(input);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  void type(const std::string& line) const {
    std::string l = line + "\n";
    EXPECT_EQ(::write(input, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // Waits (up to 20 seconds) until the output holds the text; the output so far.
  std::string wait_for(const std::string& text) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string out;
    while (std::chrono::steady_clock::now() < until) {
      out = read_text(output);
      if (out.find(text) != std::string::npos) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "never printed [" << text << "]:\n" << out;
    return out;
  }
  // The status it ends with, within 20 seconds (then it is killed).
  int end_status() {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the program did not end";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

// A run killed while it holds the lock (waiting at a question) frees it at once.
TEST(Integrity, ARunKilledHoldingTheLockFreesIt) {
  game_dir g;
  g.file("mymod.tp2", two_components);
  {
    running_program p(g.dir, {"mymod.tp2"});
    p.wait_for("Install Component [A]");
    ::kill(p.pid, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(p.end_status()));
  }
  auto started = std::chrono::steady_clock::now();
  run_result r = g.run({"mymod.tp2", "--yes"});
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 4.0);
  EXPECT_EQ(r.out.find("waiting"), std::string::npos) << r.out;
  EXPECT_EQ(g.read("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n~mymod.tp2~ #0 #1\n");
  EXPECT_FALSE(g.exists("Orvan.lock"));  // removed when released
}

// ---- signals ----

// SIGINT or SIGTERM at a question: the run asks nothing more, records what it installed,
// says it was stopped and ends by itself; nothing is left for the next run to complete.
TEST(Integrity, ASignalAtAQuestionStopsTheRunWithWhatIsComplete) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(platform::signal_name(sig));
    game_dir g;
    g.file("mymod.tp2", two_components);
    running_program p(g.dir, {"mymod.tp2", "--tlkout", "dialog.tlk"});
    p.wait_for("Install Component [A]");
    p.type("y");
    p.wait_for("Install Component [B]");
    ::kill(p.pid, sig);
    int status = p.end_status();
    std::string out = read_text(p.output);
    EXPECT_TRUE(WIFEXITED(status)) << out;
    EXPECT_NE(out.find("\nERROR: stopped by " + platform::signal_name(sig) +
                       ": what was installed or removed before it is recorded in [Orvan.log]. "
                       "Run the installer again to go on.\n"),
              std::string::npos)
        << out;  // no component was in progress
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_EQ(g.read("Orvan.log"), log_header + "~mymod.tp2~ #0 #0\n");
    EXPECT_FALSE(g.exists("Orvan.journal"));
    EXPECT_EQ(g.read("override/ORIG2.ITM"), "the game's other item");
    EXPECT_EQ(g.read("override/NEW.ITM"), "A's item, long enough for a name");
  }
}

// The first signal is only noted; the second ends the program as the system's default does.
TEST(Integrity, ASecondSignalStopsAtOnce) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(platform::signal_name(sig));
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      platform::catch_interruptions();
      ::raise(sig);
      if (platform::interruption() != sig) std::_Exit(3);
      ::raise(sig);
      std::_Exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  }
}

}  // namespace
}  // namespace orvan::installer_test
