// Shared pieces of the authoring-aid tests: a temporary working directory, file writing,
// standard-output capture and a text-output channel that can be read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/platform.hpp"

namespace orvan::aids_test {

namespace fs = std::filesystem;

// Runs each test in a fresh directory under the system's temporary directory.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("orvan-aids-" + std::string(info->test_suite_name()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    platform::forget_cached_directories();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    platform::forget_cached_directories();
  }
  fs::path old_, dir_;
};

inline void write_file(const fs::path& p, const std::string& bytes) {
  if (!p.parent_path().empty()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What f writes to standard output and to a text-output channel of its own.
struct outputs {
  std::string console;
  std::string channel;
};
inline outputs run_with_channel(const std::function<void(platform::out_file&)>& f) {
  const std::string path = "channel.txt";
  outputs o;
  {
    platform::out_file out = platform::open_write(path, false);
    ::testing::internal::CaptureStdout();
    try {
      f(out);
    } catch (...) {
      o.console = ::testing::internal::GetCapturedStdout();
      platform::close(out);
      throw;
    }
    o.console = ::testing::internal::GetCapturedStdout();
    platform::close(out);
  }
  o.channel = read_file(path);
  platform::remove_file(path);
  return o;
}

}  // namespace orvan::aids_test
