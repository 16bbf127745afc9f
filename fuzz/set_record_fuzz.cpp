// The record of a backup set (UNINSTALL.n.RECORD) as a damaged disk may leave it: read back
// through the file system, it names an owner and the files it can account for, or nothing.
#include <cstdlib>

#include "common/backups.hpp"
#include "fuzz_support.hpp"
#include "platform/file_system.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  platform::memory_fs m;
  m.files["UNINSTALL.0.RECORD"] = std::string(fuzz::bytes_of(data, size));
  platform::file_system fs = platform::in_memory(m);
  std::optional<util::set_record> rec = util::read_set_record(fs, "UNINSTALL.0.RECORD");
  if (!rec) return 0;
  for (const auto& [name, e] : rec->files)
    if (!e.created && e.size < 0) std::abort();
  return 0;
}
