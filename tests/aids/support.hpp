// Shared pieces of the authoring-aid tests: the temporary working directory of the shared
// helpers, and a run that collects what is written to standard output and to a text-output
// channel of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "game/sample_support.hpp"
#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::aids_test {

using sample::read_file;
using sample::write_file;

using testing_support::InTempDir;

// What f writes to standard output and to the channel it is given. When f fails, the
// failure's text is kept and both outputs are still collected.
struct outputs {
  std::string console;
  std::string channel;
  std::optional<std::string> failure;
};
inline outputs run_with_channel(const std::function<void(platform::out_file&)>& f) {
  sample::temp_dir channel_dir;
  const std::string path = channel_dir / "channel.txt";
  outputs o;
  {
    platform::out_file out = platform::open_write(path, false);
    ::testing::internal::CaptureStdout();
    try {
      f(out);
    } catch (const std::exception& e) {
      o.failure = e.what();
    }
    o.console = ::testing::internal::GetCapturedStdout();
    platform::close(out);
  }
  o.channel = testing_support::read_text_file(path);
  return o;
}

}  // namespace orvan::aids_test
