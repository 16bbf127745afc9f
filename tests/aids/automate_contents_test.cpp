// The per-file handler of the installer-text generator on a file's bytes, with damaged
// values the directory walk's tests leave out: empty files, the second area version's region
// table at -1 and -2^31 and a region count past the end, and an item whose effect table is
// unreadable but whose names are still said.
#include <gtest/gtest.h>

#include "aids/automate.hpp"
#include "aids/support.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "sample_game/items.hpp"

namespace orvan::aids {
namespace {

using aids_test::run_with_channel;

load::game strings(orvan::run& rs) {
  load::game g;
  g.run = &rs;
  for (const char* t : {"zero", "one", "two", "three"}) {
    tlk::tlk_entry e;
    e.text = t;
    g.dialog.push_back(e);
  }
  return g;
}

TEST(AutomateContents, DamagedValuesFailWithWhatWasSaidSoFar) {
  sample::area_desc v91;
  v91.signature = "AREAV9.1";
  v91.region_strrefs = {2};
  auto area = [&](std::optional<std::int32_t> table, std::optional<int> count) {
    sample::area_desc a = v91;
    a.region_table_offset = table;
    a.region_count = count;
    return sample::are_bytes(a);
  };
  const std::string good_area = sample::are_bytes(v91);
  const std::size_t region_text = sample::area_header_size("AREAV9.1") + 100;
  sample::item_desc item;
  item.name1 = 1;
  item.global_effects = {{139, 1, 3, 0, 0}};
  item.effect_table_offset = -0x7fffffff - 1;
  struct contents_case {
    const char* what;
    const char* ext;
    std::string bytes;
    std::string says;                    // written to the channel
    std::optional<std::string> failure;  // raised after that
    std::string console = "";
  };
  const contents_case cases[] = {
      {"empty area", "ARE", "", "  //  files not supported\n", std::nullopt},
      {"empty creature", "CRE", "", "",
       "read of 4 bytes at offset 8 is outside the data (0 bytes)"},
      {"empty spell", "SPL", "", "", "read of 4 bytes at offset 8 is outside the data (0 bytes)"},
      {"second version as written", "ARE", good_area,
       util::format("  SAY 0x%zx ~two~ \n", region_text), std::nullopt},
      // The text reference then lies inside the header, which holds 0 there.
      {"region table at -1", "ARE", area(-1, std::nullopt), "", std::nullopt},
      {"region table at -2^31", "ARE", area(-0x7fffffff - 1, std::nullopt), "",
       "string reference at negative offset -2147483548"},
      {"more regions than the file holds", "ARE", area(std::nullopt, 3),
       util::format("  SAY 0x%zx ~two~ \n", region_text),
       util::format("read of 4 bytes at offset %zu is outside the data (%zu bytes)",
                    region_text + 196, good_area.size())},
      {"item with an unreadable effect table", "ITM", sample::itm_bytes(item),
       "  SAY NAME1 ~one~ \n", std::nullopt, "oops\n"},
  };
  orvan::run rs;
  load::game g = strings(rs);
  for (const contents_case& c : cases) {
    SCOPED_TRACE(c.what);
    aids_test::outputs got = run_with_channel(
        [&](platform::out_file& out) { automate_contents(g, c.ext, c.bytes, 0, out); });
    EXPECT_EQ(got.channel, c.says);
    EXPECT_EQ(got.failure, c.failure);
    EXPECT_EQ(got.console, c.console);
  }
}

}  // namespace
}  // namespace orvan::aids
