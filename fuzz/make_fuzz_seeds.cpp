// Writes seed inputs for the fuzz targets from the bundled sample game:
//   OUT/key, OUT/tlk, OUT/biff, OUT/bifc   whole files as the game has them
//   OUT/ext/EXT/NAME                        every resource's bytes, by extension, and
//                                           items, spells, effects, creatures, areas,
//                                           dialogues and scripts of the other shapes
//                                           the readers know
// make_fuzz_seeds OUT
#include <cstdio>
#include <set>
#include <string>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "sample_game/dialogues.hpp"
#include "sample_game/items.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/scripts.hpp"

namespace {

using namespace orvan;

// Files of the kinds the bundled game does not carry, or shapes of them it does not show.
void write_other_shapes(const std::string& ext_dir) {
  sample::item_desc item;
  item.name1 = 3;
  item.name2 = 4;
  item.unidentified_desc = 5;
  item.desc = 6;
  item.global_effects = {{139, 1, 7, 0, 0}, {101, 2, 0, 139, 3}};
  item.abilities = {{{{12, 1, 10, 0, 1}, {139, 1, 2, 0, 0}}}};
  item.trailing = "xyz";
  sample::write_file(ext_dir + "/ITM/EFFECTS", sample::itm_bytes(item));
  sample::write_file(ext_dir + "/SPL/EFFECTS", sample::spl_bytes(item));
  sample::item_desc bare;
  sample::write_file(ext_dir + "/SPL/BARE", sample::spl_bytes(bare));
  sample::eff_desc eff;
  eff.opcode = 139;
  eff.param1 = 2;
  sample::write_file(ext_dir + "/EFF/DISPLAY", sample::eff_bytes(eff));
  sample::write_file(ext_dir + "/CRE/NAMED", sample::cre_bytes({3, 4}));
  for (const char* version : {"AREAV1.0", "AREAV9.1"}) {
    sample::area_desc area;
    area.signature = version;
    area.region_strrefs = {3, -1, 5};
    sample::write_file(ext_dir + "/ARE/" + std::string(version).substr(4), sample::are_bytes(area));
  }
  // A dialogue with every kind of transition, and a script in the layout with subrace.
  sample::write_file(ext_dir + "/DLG/GEN0",
                     sample::dlg_bytes(sample::generated_dialogue(0, 6, 8, 2)));
  sample::bcs_block block;
  sample::bcs_trigger trigger;
  trigger.id = 0x4c;
  trigger.negated = true;
  trigger.string1 = "GLOBALChapter";
  trigger.object.name = "Guard";
  block.triggers.push_back(trigger);
  sample::bcs_action action;
  action.id = 3;
  action.object1.fields[0] = 255;
  action.string2 = "SW1H01";
  block.responses.push_back({100, {action}});
  sample::write_file(ext_dir + "/BCS/SUBRACE", sample::encode_bcs({block}, true));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvan;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  sample::game_desc g = sample::bundled_game();
  std::string game = out + "/game";
  sample::write_game(g, game);
  sample::write_file(out + "/key/chitin.key", sample::read_file(game + "/" + g.key_name));
  sample::write_file(out + "/tlk/dialog.tlk", sample::read_file(game + "/" + g.dialog_name));
  std::set<std::string> seen;
  for (const auto& a : g.archives) {
    std::string plain = sample::archive_bytes(g, a.stored_name);
    std::string name = util::file_name_part(util::replace_all_chars(a.stored_name, '\\', '/'));
    sample::write_file(out + "/biff/" + name, plain);
    // The compressed target takes what follows the signature and the size field.
    sample::write_file(out + "/bifc/" + name, sample::compress_biff(plain, 4096).substr(12));
  }
  for (const auto& r : g.resources) {
    std::string ext = util::upper(r.ext);
    std::string path = out + "/ext/" + ext + "/" + r.name;
    if (!seen.insert(path).second) continue;
    sample::write_file(path, r.bytes);
  }
  write_other_shapes(out + "/ext");
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
