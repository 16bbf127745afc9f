// CHITIN.KEY: the index tables, the type table both ways and every lookup.
#include "common/paths.hpp"
#include "fuzz_support.hpp"
#include "game/key.hpp"

// Loads the input as a key index, runs the listings over it, then splits each resource name the
// index gives and looks it up again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvan;
  fuzz::run_reader([&] {
    key::key_index index = key::load_key(fuzz::quiet_run(), "fuzz.key", fuzz::bytes_of(data, size));
    key::list_biffs(fuzz::null_channel(), index);
    key::list_resources(fuzz::null_channel(), index);
    std::vector<std::string> wanted;
    for (const auto& b : index.biffs) wanted.push_back(util::upper(b.file_name));
    key::list_biff_contents(fuzz::null_channel(), index, wanted);
    // Each lookup has its own run_reader, so a failure or not_found on one name does not keep the
    // later names from being tried.
    for (const auto& name : key::resource_names(index)) {
      auto parts = util::split_extension(name);
      fuzz::run_reader(
          [&] { key::locate_resource(fuzz::quiet_run(), index, parts.first, parts.second); });
    }
  });
  return 0;
}
