/*
 * Turns small structs into the text of IDS tables and compiled BCS scripts, and fills a sample
 * game with a few such scripts. The encoders append to one growing string in nesting order, blocks
 * down to objects, and the output carries no field names, so the order of the appends is the
 * format. The bundled scripts are described with the ids in namespace v and the object helpers,
 * then encoded and queued as resources together with the item that one of them hands out.
 */
#include "sample_game/scripts.hpp"

#include <cinttypes>
#include <cstdio>

#include "sample_game/items.hpp"

namespace orvan::sample {

namespace {

// Meant for numbers and short fixed text: the formatted result has to fit in 255 characters,
// because n is the full formatted length and is used as the count to copy. Names and strings of
// free length are therefore added with += by the callers.
void append(std::string& out, const char* fmt, auto... args) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  out.append(buf, static_cast<std::size_t>(n));
}

// Both layouts share the thirteen-slot array. Without the subrace, slot 3 is skipped and rect,
// extra1 and extra2 are not written, so values set there are lost. An object from specifiers(255)
// then gives "OB", a line break, 255, eleven zeros and an empty quoted name directly followed by
// OB.
void encode_object(std::string& out, const bcs_object& o, bool with_subrace) {
  out += "OB\n";
  for (std::size_t i = 0; i < 13; ++i)
    if (with_subrace || i != 3) append(out, "%" PRId32 " ", o.fields[i]);
  if (with_subrace)
    append(out, "[%" PRId32 ".%" PRId32 ".%" PRId32 ".%" PRId32 "] ", o.rect[0], o.rect[1],
           o.rect[2], o.rect[3]);
  out += "\"" + o.name + "\"";
  if (with_subrace)
    append(out, " %" PRId32 " %" PRId32 " OB\n", o.extra1, o.extra2);
  else
    out += "OB\n";
}

// Values of the BG2-like tables the bundled scripts use.
namespace v {
// Trigger ids. Scripts store only these numbers, so they must agree with the IDS tables of the
// game the scripts are put in.
constexpr int Global = 0x400F, OR = 0x4089, See = 0x401C, Dead = 0x4051, True = 0x4023,
              AttackedBy = 0x0002, NumTimesTalkedTo = 0x4039, InParty = 0x4043;
constexpr int Attack = 3, CreateCreature = 7, MoveToPoint = 23, SetGlobal = 30, Continue = 36,
              Wait = 63, GiveItemCreate = 140, DisplayString = 151, DestroySelf = 111,
              StartDialogueNoSet = 198;
// Object identifiers, for the slots that identifiers() fills; the specifier values below go to the
// leading slots through specifiers().
constexpr int Myself = 1, NearestEnemyOf = 12, LastSeenBy = 18, Player1 = 21;
constexpr int PC = 2, ENEMY = 255, HUMANOID = 1, HUMAN = 1;
}  // namespace v

// Takes the identifiers in the order they are read in script source, outermost first, and stores
// them innermost first from slot 8. For {NearestEnemyOf, Myself} slot starts at 10, so 12 lands in
// fields[9] and 1 in fields[8]. At most five fit, in slots 8 to 12.
bcs_object identifiers(std::initializer_list<std::int32_t> outer_to_inner) {
  bcs_object o;
  std::size_t slot = 8 + outer_to_inner.size();
  for (std::int32_t id : outer_to_inner) o.fields[--slot] = id;
  return o;
}
bcs_object specifiers(std::int32_t ea, std::int32_t general = 0, std::int32_t race = 0) {
  bcs_object o;
  o.fields[0] = ea;
  o.fields[1] = general;
  o.fields[2] = race;
  return o;
}
bcs_object named(std::string name) {
  bcs_object o;
  o.name = std::move(name);
  return o;
}

}  // namespace

std::string encode_ids(const std::vector<ids_line>& lines) {
  std::string out = "IDS V1.0\n";
  for (const ids_line& l : lines) {
    // The cast makes a negative value print as its 64-bit two's complement in hex, so -1 becomes
    // 0xFFFFFFFFFFFFFFFF; the decimal branch keeps the sign.
    if (l.hex)
      append(out, "0x%" PRIX64 " ", static_cast<std::uint64_t>(l.value));
    else
      append(out, "%" PRId64 " ", l.value);
    out += l.rest + "\n";
  }
  return out;
}

// One with_subrace value applies to every object of the script, so the two layouts never mix.
// Strings go between quotes without escaping and must not contain a quote themselves. An empty
// block list gives just the two SC lines.
std::string encode_bcs(const std::vector<bcs_block>& blocks, bool with_subrace) {
  std::string out = "SC\n";
  for (const bcs_block& b : blocks) {
    out += "CR\nCO\n";
    for (const bcs_trigger& t : b.triggers) {
      append(out, "TR\n%" PRId32 " %" PRId32 " %d %" PRId32 " %" PRId32 " ", t.id, t.param1,
             t.negated ? 1 : 0, t.param2, t.param3);
      out += "\"" + t.string1 + "\" \"" + t.string2 + "\" ";
      encode_object(out, t.object, with_subrace);
      out += "TR\n";
    }
    out += "CO\nRS\n";
    for (const bcs_response& r : b.responses) {
      // No separator follows the weight: a response of weight 100 continues as "100AC". The action
      // id below runs into its first object in the same way, as in "30OB".
      append(out, "RE\n%d", r.weight);
      for (const bcs_action& a : r.actions) {
        append(out, "AC\n%" PRId32, a.id);
        // All three objects are written even when unused, as zeros with an empty name, since they
        // are told apart only by position.
        encode_object(out, a.actor, with_subrace);
        encode_object(out, a.object1, with_subrace);
        encode_object(out, a.object2, with_subrace);
        append(out, "%" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, a.int1, a.x, a.y,
               a.int2, a.int3);
        out += "\"" + a.string1 + "\" \"" + a.string2 + "\" AC\n";
      }
      out += "RE\n";
    }
    out += "RS\nCR\n";
  }
  out += "SC\n";
  return out;
}

// The strings of variable triggers and actions join a six-letter scope and the name, so
// "GLOBALChapter" is Chapter in GLOBAL and "LOCALSleaving" is leaving in LOCALS. The OR trigger's
// param1 of 2 groups the two triggers after it, leaving the negated Dead as a separate condition.
// The weights 60 and 40 share out the choice between the two responses.
std::vector<std::pair<std::string, std::vector<bcs_block>>> bundled_scripts() {
  // A global script: chapter bookkeeping and a greeting from the string table.
  std::vector<bcs_block> baldur = {
      {{{.id = v::Global, .param1 = 0, .string1 = "GLOBALChapter"}},
       {{100,
         {{.id = v::SetGlobal, .int1 = 1, .string1 = "GLOBALChapter"},
          {.id = v::DisplayString, .object1 = identifiers({v::Myself}), .int1 = 289},
          {.id = v::Continue}}}}},
      {{{.id = v::OR, .param1 = 2},
        {.id = v::See, .object = specifiers(v::ENEMY)},
        {.id = v::AttackedBy, .object = bcs_object{}},
        {.id = v::Dead, .negated = true, .string1 = "Ogre01"}},
       {{60, {{.id = v::Attack, .object1 = identifiers({v::NearestEnemyOf, v::Myself})}}},
        {40,
         {{.id = v::MoveToPoint, .actor = named("Guard01"), .x = 120, .y = 340},
          {.id = v::Wait, .int1 = 2}}}}},
  };
  // A creature's script: talks to the party once, then leaves.
  std::vector<bcs_block> ogre = {
      {{{.id = v::See, .object = identifiers({v::Player1})},
        {.id = v::NumTimesTalkedTo, .param1 = 0},
        {.id = v::InParty, .negated = true, .object = named("Imoen")}},
       {{100,
         {{.id = v::StartDialogueNoSet, .object1 = identifiers({v::LastSeenBy, v::Myself})}}}}},
      {{{.id = v::See, .object = specifiers(v::PC, v::HUMANOID, v::HUMAN)},
        {.id = v::Global, .param1 = 1, .string1 = "LOCALSleaving"}},
       {{100,
         {{.id = v::CreateCreature, .int1 = 3, .x = 500, .y = 600, .string1 = "OGRE02"},
          {.id = v::GiveItemCreate,
           .object1 = identifiers({v::Player1}),
           .int1 = 1,
           .string1 = "SW1H01"},
          {.id = v::DestroySelf}}}}},
  };
  // An area script that never runs anything: an empty block.
  std::vector<bcs_block> area = {{{{.id = v::True}}, {}}};
  return {{"BALDUR", baldur}, {"OGRE01", ogre}, {"AR0100", area}};
}

// Encodes without the subrace, matching the layout the bundled scripts are written for. The
// archive name must be the stored name of an archive described in g.
void add_bundled_scripts(game_desc& g, const std::string& archive) {
  for (auto& [name, blocks] : bundled_scripts())
    g.resources.push_back({name, "BCS", encode_bcs(blocks, false), in_archive{archive}, {}});
  // The item the creature's script hands out, named by the table's first item name.
  item_desc sword;
  sword.name1 = sword.name2 = 1;
  // A string shown when it is picked up, and a blow that poisons unless the target is immune.
  sword.global_effects = {{.opcode = 139, .param1 = 289}};
  sword.abilities = {{{{.opcode = 12, .param1 = 6}, {.opcode = 101, .param2 = 25}}}};
  // The name has to stay equal to the string in the GiveItemCreate action of OGRE01, or that
  // script would name an item the game lacks.
  g.resources.push_back({"SW1H01", "ITM", itm_bytes(sword), in_archive{archive}, {}});
}

}  // namespace orvan::sample
