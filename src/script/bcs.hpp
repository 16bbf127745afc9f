// The script model shared by the BAF compiler, the BAF printer and the installer's script
// actions, and the BCS text format of compiled scripts: reading (both object layouts) and
// writing byte for byte in the layout the game uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "game/load.hpp"
#include "platform/platform.hpp"
#include "syntax/source.hpp"

namespace orvan::bcs {

struct script_object {
  std::int32_t ea = 0;
  std::int32_t general = 0;
  std::int32_t race = 0;
  std::int32_t subrace = 0;  // only in the layout with subrace
  std::int32_t class_id = 0;
  std::int32_t specific = 0;
  std::int32_t gender = 0;
  std::int32_t alignment = 0;
  std::int32_t identifier1 = 0;  // innermost when written as nested functions
  std::int32_t identifier2 = 0;
  std::int32_t identifier3 = 0;
  std::int32_t identifier4 = 0;
  std::int32_t identifier5 = 0;  // outermost
  std::string name;              // script name of a specific creature; empty when none
  std::array<std::int32_t, 4> rect = {-1, -1, -1, -1};
  std::int32_t extra1 = 0;  // written after the name in the layout with subrace
  std::int32_t extra2 = 0;
  bool operator==(const script_object&) const = default;
};

// Fields 0 to 12 of an object in their order: ea, general, race, subrace, class_id,
// specific, gender, alignment, identifier1 ... identifier5.
std::int32_t& object_field(script_object& o, int index);
std::int32_t object_field(const script_object& o, int index);

struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const point&) const = default;
};

struct trigger {
  std::int32_t id = 0;
  bool negated = false;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  std::string string1;
  std::string string2;
  script_object object;
  bool operator==(const trigger&) const = default;
};

struct action {
  std::int32_t id = 0;
  script_object actor;  // empty when the action is not overridden
  script_object object1;
  script_object object2;
  std::int32_t int1 = 0;
  bcs::point point;
  std::int32_t int2 = 0;
  std::int32_t int3 = 0;
  std::string string1;
  std::string string2;
  bool operator==(const action&) const = default;
};

struct response {
  int weight = 0;
  std::vector<action> actions;
  bool operator==(const response&) const = default;
};

struct condition_response {
  std::vector<trigger> triggers;
  std::vector<response> responses;
  bool operator==(const condition_response&) const = default;
};

using script = std::vector<condition_response>;

script_object empty_object();
// Fields 0, 1, 2 and 4 to 12 are 0 and the name is empty (subrace, rect and the extras are
// not looked at).
bool is_empty_object(const script_object& o);

// Reads the BCS text of a source (either object layout, whatever the game). Lexical and
// syntax errors and "OB list has %d entries" are reported and fail; a missing fifth action
// integer is reported and read as 0.
script parse_bcs_source(syntax::source& src);
// The same under the parse routine, with the label "parsing .bcs files".
script parse_bcs(orvan::run& r, const std::string& file_name, std::string text);

// The BCS text of a script: with_subrace selects the 13-number object layout.
std::string bcs_text(const script& s, bool with_subrace);
// Writes the BCS text in the layout the game uses (its has_subrace_ids).
void save_script(const load::game& g, platform::out_file& out, const script& s);

}  // namespace orvan::bcs
