// The installation journal as a killed or damaged run may leave it: read back, it gives the
// records before the first that does not read whole, and what it leaves unread is the rest
// of the input; the part it read reads again the same.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "installer/journal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  std::string_view text = fuzz::bytes_of(data, size);
  std::optional<tp::journal_contents> j = tp::read_journal(text);
  if (!j) return 0;
  if (j->unread > text.size()) std::abort();
  std::optional<tp::journal_contents> again = tp::read_journal(text.substr(0, size - j->unread));
  if (!again || again->unread != 0 || again->records.size() != j->records.size()) std::abort();
  return 0;
}
