// The pattern dialect: translation, compilation and every matching operation. The first
// byte chooses the letter-case mode; the pattern runs up to the first NUL, the text follows.
#include "common/regexp.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  if (size < 1) return 0;
  bool caseless = data[0] & 1;
  std::string_view rest = fuzz::bytes_of(data + 1, size - 1);
  auto nul = rest.find('\0');
  std::string_view pattern = rest.substr(0, nul);
  std::string_view text = nul == std::string_view::npos ? "" : rest.substr(nul + 1);
  if (pattern.size() > 256 || text.size() > 4096) return 0;
  fuzz::run_reader([&] {
    regexp::regex re = regexp::compile(pattern, caseless);
    regexp::search(re, text);
    regexp::match_at(re, text);
    regexp::matches_whole(re, text);
    regexp::replace_all(re, "<\\0\\1\\\\>", text);
    regexp::split(re, text);
  });
  return 0;
}
