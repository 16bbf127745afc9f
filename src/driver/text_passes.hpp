// Search-and-replace passes over a text, applied one after the other: each replaces every
// occurrence of a delimited text (~T~, "T" or [T]), left to right, or puts a text in front
// of each. The result is that of running the passes one by one over the whole text, but the
// work follows the size of the text and of the passes, not their product: the text is cut
// at its delimiters and each pass visits only the pieces that hold its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan::driver {

struct text_pass {
  char open = '~';  // with close: '~' '~', '"' '"' or '[' ']'
  std::string inner;
  char close = '~';
  std::string replacement;
  bool prefix = false;  // the replacement goes in front of each occurrence, which stays
};

// The text after every pass, in order.
std::string apply_passes(std::string_view text, const std::vector<text_pass>& passes);
// The same, each pass a literal replacement over the whole text: the definition the fast
// form keeps to, and the form used where a pass's texts hold delimiters themselves.
std::string apply_passes_one_by_one(std::string_view text, const std::vector<text_pass>& passes);

}  // namespace orvan::driver
