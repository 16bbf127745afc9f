#include <string>
#include <vector>

#include "common/util.hpp"

int main(int argc, char** argv) {
  using namespace orvan;
  std::vector<std::string> args(argv, argv + argc);
  util::set_arguments(args);
  util::log_and_print("[%s] Orvan version %s\n", args.empty() ? "(?)" : args[0].c_str(),
                      util::version);
  util::run_exit_actions();
  return 0;
}
