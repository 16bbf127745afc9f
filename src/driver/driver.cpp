// Start-up and the end of the run.
#include "driver/driver.hpp"

#include "common/arch.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "driver/setup.hpp"
#include "game/biff.hpp"
#include "installer/tp.hpp"

namespace orvan::driver {

namespace {

void print_usage(orvan::run& r, platform::console_stream stream) {
  settings unused;
  arg::usage(*r.console, stream, option_table(unused), usage_text());
}

// A command line that asks for help or for the version is answered before anything else
// (no greeting, no Setup-mode preparation), on standard output. False when it asks for
// neither.
bool answer_request(orvan::run& r, const std::vector<std::string>& argv) {
  settings unused;
  std::vector<std::string> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
  arg::request asked = arg::find_request(option_table(unused), args, [&](const std::string& a) {
    if (!queue_file_argument(unused, a)) throw arg::stop{exit_failure, ""};
  });
  if (asked == arg::request::version) r.console->out(version_line());
  if (asked == arg::request::help) print_usage(r, platform::console_stream::out);
  return asked != arg::request::none;
}

// Run without arguments: the usage listing, then one line of arguments from the console
// with which the program runs again. An empty line (or the end of input) ends with 1.
int prompt_for_arguments(orvan::run& r) {
  print_usage(r, platform::console_stream::err);
  util::log_and_print(r, "\nEnter arguments: ");
  auto line = r.console->read_line();
  if (!line || line->empty()) return 1;
  std::string command = platform::quote_for_shell(platform::executable_path()) + " " + *line;
  return r.shell->run(command);
}

// Leaving before the run order: nothing has run that needs the end of the run, but a log
// opened so far is closed and clean-up actions still run.
int leave_early(orvan::run& r, int exit_code) {
  util::close_log(r);
  return exit_code;
}

}  // namespace

bool finish_run(settings& s) {
  orvan::run& r = s.run;
  try {
    if (util::log_is_open(r))
      util::log_write(r, stats::timings_text(r.timings, "\n\t\tOrvan Timings\n"));
  } catch (const std::exception&) {
  }
  // A run told to answer every question (--yes, --uninstall) is unattended: a mod manager
  // or script that starts it may keep its standard input open and never send a line, so
  // it ends without waiting.
  bool unattended = s.installer.yes || s.installer.uninstall;
  if (s.pause && !unattended) {
    try {
      r.console->out("\nPress ENTER to exit.\n");
      r.console->read_line();  // the end of input is accepted silently
    } catch (const std::exception&) {
    }
  }
  const std::vector<std::string> commands = r.exit_commands;
  for (const std::string& c : commands) {
    try {
      std::string command = arch::slash_to_backslash(c);
      util::log_or_print(r, "Executing: [%s]\n", command.c_str());
      r.shell->run(command);  // its exit status is ignored
    } catch (const std::exception&) {
    }
  }
  // The text output is complete: a file is written now, standard output flushed. A failure
  // is reported, so that no output is lost without a word.
  bool to_console = s.text_out.fp == stdout;
  bool reported = false;
  bool written = true;
  try {
    platform::close(s.text_out);
  } catch (const std::exception& e) {
    written = false;
    util::log_and_print(r, "\nERROR: %s\n", e.what());
    if (to_console) {
      reported = true;
      try {
        r.console->err(util::format("ERROR: %s\n", e.what()));
      } catch (const std::exception&) {
      }
    }
  }
  util::close_log(r);
  // Output that standard output refused is not lost without a word.
  try {
    r.console->out("");
  } catch (const std::exception& e) {
    if (!r.out.console_failure) r.out.console_failure = e.what();
  }
  if (r.out.console_failure && !reported) {
    try {
      r.console->err(util::format("ERROR: %s\n", r.out.console_failure->c_str()));
    } catch (const std::exception&) {
    }
  }
  return written && !r.out.console_failure;
}

int main_program(const std::vector<std::string>& argv) {
  return main_program(argv, {});
}

int main_program(const std::vector<std::string>& argv, const run_seams& seams) {
  settings s;
  orvan::run& r = s.run;
  if (seams.files) r.files = seams.files;
  if (seams.console) r.console = seams.console;
  r.out.args = argv;
  try {
    if (answer_request(r, argv)) return exit_success;
  } catch (const std::exception& e) {
    // Standard output refused the answer.
    r.console->err(util::format("ERROR: %s\n", describe(e).c_str()));
    return exit_failure;
  }
  std::string program = argv.empty() || argv[0].empty() ? "(?)" : argv[0];
  util::log_and_print(r, "[%s] Orvan version %s\n", program.c_str(), util::version);

  bool setup_mode = false;
  if (std::string base = base_name(program); is_setup_name(base)) {
    try {
      prepare_setup_mode(s, base);
      setup_mode = true;
    } catch (const std::exception&) {
      // A failed preparation is ignored; start-up goes on as for any other name.
    }
  }
  if (!setup_mode && argv.size() <= 1) return leave_early(r, prompt_for_arguments(r));

  int exit_code = exit_success;
  try {
    try {
      s.game_settings.game_paths = load::default_game_paths();
      parse_command_line(s, argv);
    } catch (const arg::stop& st) {
      return leave_early(r, st.exit_code);
    }
    run_order(s);
  } catch (const std::exception& e) {
    // A failure reported where it happened has printed its line already.
    if (!is_reported(e)) util::log_and_print(r, "\nERROR: %s\n", describe(e).c_str());
    exit_code = exit_failure;
  } catch (...) {
    util::log_and_print(r, "\nERROR: %s\n", "unknown failure");
    exit_code = exit_failure;
  }
  if (!finish_run(s) || s.failed) exit_code = exit_failure;
  if (exit_code == exit_success && tp::any_component_failed(s.install))
    exit_code = exit_component_failed;
  // The game's archives are closed before their inflated copies are removed.
  biff::temp_copies copies;
  if (s.game) copies = std::move(s.game->inflated);
  s.game.reset();
  biff::remove_temp_copies(r, copies);
  return exit_code;
}

}  // namespace orvan::driver
