// Start-up and the end of the run.
#include "driver/driver.hpp"

#include "common/arch.hpp"
#include "common/failure.hpp"
#include "common/stats.hpp"
#include "common/util.hpp"
#include "dialog/tra.hpp"
#include "driver/setup.hpp"

namespace orvan::driver {

namespace {

void print_usage() {
  settings unused;
  arg::usage(option_table(unused), usage_text());
}

// Run without arguments: the usage listing, then one line of arguments from the console
// with which the program runs again. An empty line (or the end of input) ends with 1.
int prompt_for_arguments() {
  print_usage();
  util::log_and_print("\nEnter arguments: ");
  auto line = platform::read_console_line();
  if (!line || line->empty()) return 1;
  std::string command = platform::quote_for_shell(platform::executable_path()) + " " + *line;
  return platform::run_shell(command);
}

// Leaving before the run order: nothing has run that needs the end of the run, but a log
// opened so far is closed and clean-up actions still run.
int leave_early(int exit_code) {
  util::close_log();
  util::run_exit_actions();
  return exit_code;
}

}  // namespace

void finish_run(settings& s) {
  try {
    if (util::log_is_open()) util::log_write(stats::timings_text("\n\t\tOrvan Timings\n"));
  } catch (const std::exception&) {
  }
  if (s.pause) {
    try {
      platform::out_file console = platform::standard_output();
      platform::write(console, "\nPress ENTER to exit.\n");
      platform::read_console_line();  // the end of input is accepted silently
    } catch (const std::exception&) {
    }
  }
  const std::vector<std::string> commands = arch::exit_commands();
  for (const std::string& c : commands) {
    try {
      std::string command = arch::slash_to_backslash(c);
      util::log_or_print("Executing: [%s]\n", command.c_str());
      platform::run_shell(command);  // its exit status is ignored
    } catch (const std::exception&) {
    }
  }
  util::close_log();
  try {
    platform::flush(s.text_out);
  } catch (const std::exception&) {
  }
}

int main_program(const std::vector<std::string>& argv) {
  util::set_arguments(argv);
  std::string program = argv.empty() || argv[0].empty() ? "(?)" : argv[0];
  util::log_and_print("[%s] Orvan version %s\n", program.c_str(), util::version);

  settings s;
  bool setup_mode = false;
  if (std::string base = base_name(program); is_setup_name(base)) {
    try {
      prepare_setup_mode(s, program, base);
      setup_mode = true;
    } catch (const std::exception&) {
      // A failed preparation is ignored; start-up goes on as for any other name.
    }
  }
  if (!setup_mode && argv.size() <= 1) return leave_early(prompt_for_arguments());

  try {
    try {
      s.game_settings.game_paths = load::default_game_paths();
      parse_command_line(s, argv);
    } catch (const arg::stop& st) {
      return leave_early(st.exit_code);
    }
    run_order(s);
  } catch (const std::exception& e) {
    util::log_and_print("\nERROR: %s\n", describe(e).c_str());
  } catch (...) {
    util::log_and_print("\nERROR: %s\n", "unknown failure");
  }
  finish_run(s);
  // The game's archives are closed before the clean-up removes inflated copies of them.
  s.game.reset();
  util::run_exit_actions();
  return 0;
}

}  // namespace orvan::driver
