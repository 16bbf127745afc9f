// Helpers shared by the tests: console capture, expected failures, channels read back as
// text, a temporary directory as the current one, and bytes with an integer patched in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::testing_support {

// Text that was written in text mode, as it reads back: on Windows every line end must be
// CR LF (a bare LF, from a file written in binary mode, fails the test) and is given as LF;
// elsewhere the text is unchanged.
inline std::string text_read_back(const std::string& bytes, const std::string& what) {
  if (!platform::windows) return bytes;
  std::string r;
  r.reserve(bytes.size());
  bool bare = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) bare = true;
    r += bytes[i];
  }
  EXPECT_FALSE(bare) << what << " has a line end without CR";
  return r;
}

// The text file's contents (written in text mode), as text_read_back gives them.
inline std::string read_text_file(const std::string& path) {
  return text_read_back(sample::read_file(path), path);
}

// bytes with the 4-byte little-endian integer v written at `at`.
inline std::string with_int(std::string bytes, std::size_t at, std::int64_t v) {
  return bytes.replace(at, 4, util::write_int(v));
}

// What f prints on the console (the debug log is closed in tests).
template <typename F>
std::string console_of(F&& f) {
  ::testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

struct failed {
  std::string message;  // the failure's text
  std::string console;  // what was printed on the way
};

// Runs f, which must fail with orvan::failure.
template <typename F>
failed failure_of(F&& f) {
  failed result;
  ::testing::internal::CaptureStdout();
  try {
    f();
    result.message = "(no failure)";
  } catch (const failure& e) {
    result.message = e.what();
  } catch (const std::exception& e) {
    result.message = std::string("(other exception) ") + e.what();
  }
  result.console = ::testing::internal::GetCapturedStdout();
  return result;
}

// Runs each test with a fresh temporary directory as the current directory, so that the
// paths the program writes and reports stay short and fixed.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
    platform::forget_cached_directories();
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    platform::forget_cached_directories();
  }
  sample::temp_dir dir_;
  std::filesystem::path old_;
};

// The text a writer puts on a channel.
inline std::string channel_text(const std::function<void(platform::out_file&)>& write) {
  sample::temp_dir dir;
  std::string path = dir / "channel.txt";
  {
    platform::out_file out = platform::open_write(path, false);
    write(out);
    platform::close(out);
  }
  return read_text_file(path);
}

}  // namespace orvan::testing_support
