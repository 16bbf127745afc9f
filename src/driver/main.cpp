/*
 * Hands the platform's form of the arguments to main_program and returns its exit code.
 */
#include "driver/driver.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  return orvan::driver::main_program(orvan::platform::arguments(argc, argv));
}
