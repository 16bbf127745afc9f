#include "sample_game/temp_dir.hpp"

#include <filesystem>
#include <random>
#include <system_error>

#include "common/failure.hpp"
#include "platform/platform.hpp"

namespace orvan::sample {

temp_dir::temp_dir() {
  // Seeded once per process and shared by all instances, so successive directories continue one
  // random sequence.
  static std::mt19937_64 rng{std::random_device{}()};
  static const char hex[] = "0123456789abcdef";
  std::string base = platform::temp_directory();
  std::string reason;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "orvan_test_";
    for (int i = 0; i < 12; ++i) name += hex[rng() % 16];
    std::string p = platform::native(base + "/" + name);
    auto err = platform::make_directory(p);
    if (!err) {
      path = p;
      return;
    }
    // A failure, such as a name already taken, leads to another name; the last reason is kept for
    // the exception.
    reason = *err;
  }
  throw failure("cannot create a temporary directory in [" + base + "]: " + reason);
}

temp_dir::~temp_dir() {
  // An exception must not leave a destructor, so a failed cleanup is ignored.
  try {
    remove_tree(path);
  } catch (...) {
  }
}

std::string temp_dir::operator/(std::string_view relative) const {
  return path + "/" + std::string(relative);
}

void remove_tree(const std::string& path) {
  // A link is removed, never what it points to: a directory linked from inside the tree
  // (a build directory's links to the sources) is left whole.
  std::error_code ignored;
  std::filesystem::remove_all(platform::native(path), ignored);
}

}  // namespace orvan::sample
