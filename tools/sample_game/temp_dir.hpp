// A fresh directory under the system's temporary directory, removed with everything in it
// when the value goes away. Tests make their games in one.
#pragma once

#include <string>
#include <string_view>

namespace orvan::sample {

struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  // path + "/" + relative
  std::string operator/(std::string_view relative) const;
};

// Removes a file, or a directory with everything in it; a missing path is no error. Links
// are removed themselves, not followed.
void remove_tree(const std::string& path);

}  // namespace orvan::sample
