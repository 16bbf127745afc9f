// Dialogue states and transitions written compactly for comparisons in tests:
// label{wW ?trigger say [?trigger rREPLY !action jJOURNAL fFLAGS target] ...}.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "dialog/dlg.hpp"

namespace orvan::dialog_test {

// The separator tells how far a target has been resolved: X:label is still symbolic, X.3 is a
// state number. Compiler tests rely on this to see that labels were replaced.
inline std::string show(const dlg::next_target& n) {
  if (std::holds_alternative<dlg::Exit>(n)) return "EXIT";
  if (const auto* s = std::get_if<dlg::Symbolic>(&n)) return s->dialogue + ":" + s->label;
  if (const auto* c = std::get_if<dlg::Copy>(&n)) return "copy " + c->dialogue + ":" + c->label;
  const auto& e = std::get<dlg::Extern>(n);
  return e.dialogue + "." + std::to_string(e.state);
}

// Leaves out the female text and the sounds; a test that cares about them has to look at the
// literal itself.
inline std::string show(const dlg::text_ref& t) {
  if (const auto* s = std::get_if<dlg::Strref>(&t)) return "#" + std::to_string(s->n);
  if (const auto* r = std::get_if<dlg::TraRef>(&t)) return "@" + std::to_string(r->n);
  return "~" + std::get<dlg::Literal>(t).text.male_text + "~";
}

inline std::string show(const dlg::dlg_transition& t) {
  std::string r = "[";
  // Goes by presence, not content: a trigger that is set but empty shows as a bare question mark.
  if (t.trigger) r += "?" + *t.trigger + " ";
  if (t.reply) r += "r" + show(*t.reply) + " ";
  if (t.action) r += "!" + *t.action + " ";
  if (t.journal) r += "j" + show(*t.journal) + " ";
  if (t.extra_flags) r += "f" + std::to_string(t.extra_flags) + " ";
  return r + show(t.next) + "]";
}

inline std::string show(const std::vector<dlg::dlg_transition>& list) {
  std::string r;
  for (const auto& t : list) r += show(t);
  return r;
}

inline std::string show(const dlg::dlg_state& s) {
  std::string r = s.label + "{";
  // The weight is optional, so a weight of 0 is shown as w0 and differs from none. The trigger is
  // a plain string, where empty means none.
  if (s.trigger_weight) r += "w" + std::to_string(*s.trigger_weight) + " ";
  if (!s.trigger.empty()) r += "?" + s.trigger + " ";
  r += show(s.say);
  for (const auto& t : s.transitions) r += " " + show(t);
  return r + "}";
}

inline std::string show(const std::vector<dlg::dlg_state>& states) {
  std::string r;
  for (const auto& s : states) r += show(s);
  return r;
}

}  // namespace orvan::dialog_test
