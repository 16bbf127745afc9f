/*
 * Turns each queued resource name into a heading and a block of tab-indented effect lines. A name
 * is split and upper-cased, its resource loaded, its records read by the reader its extension
 * selects, and each record formatted through the opcode name table. Output is flushed per
 * resource, so a later failure leaves earlier listings written.
 */
#include "aids/list_effects.hpp"

#include "aids/eff_table.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "game/effects.hpp"
#include "game/tlk.hpp"

namespace orvan::aids {

namespace {

// The line for one effect: display-string effects show the string of their first
// parameter, immunities name the opcode they block.
std::string effect_line(const load::game& g, const load::effect_record& r) {
  std::string name = effect_name(r.opcode);
  if (r.opcode == load::display_string_opcode)  // joined, so the text's bytes pass unchanged
    return "\t" + name + " " + tlk::display_string(g.dialog, r.param1) + " #" +
           std::to_string(r.param1) + "\n";
  // The second parameter is itself an opcode: 0x19 appends "(Poison)", and 0x140, past the table,
  // appends "(Unknown (140))".
  if (r.opcode == load::immunity_to_effect_opcode)
    return util::format("\t%s (%s)\n", name.c_str(), effect_name(r.param2).c_str());
  return "\t" + name + "\n";
}

}  // namespace

void list_effects(const std::string& resource, load::game& g, platform::out_file& out) {
  auto [base, ext] = util::split_extension(util::upper(resource));
  // Loading precedes the heading, so a missing resource writes nothing, whereas a failure while
  // reading records leaves the heading behind.
  load::resource res = load::load_resource(g, true, base, ext);
  platform::write(out, util::format("[%s] has effects:\n", resource.c_str()));
  std::vector<load::effect_record> records = ext == "EFF"
                                                 ? load::read_eff_effect(res.bytes)
                                                 : load::read_itm_spl_effects(*g.run, res.bytes);
  std::string text;
  for (const load::effect_record& r : records) text += effect_line(g, r);
  platform::write(out, text);
  platform::flush(out);
}

void list_effect_queue(load::game& g, const std::vector<std::string>& queue,
                       platform::out_file& out) {
  for (const std::string& resource : queue) list_effects(resource, g, out);
}

}  // namespace orvan::aids
