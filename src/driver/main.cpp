/*
 * Copies the arguments into strings and returns whatever main_program returns.
 */
#include <string>
#include <vector>

#include "driver/driver.hpp"

int main(int argc, char** argv) {
  return orvan::driver::main_program(std::vector<std::string>(argv, argv + argc));
}
