// A dialogue the program compiled, read back from its DLG file with the string table
// written beside it, and shown compactly for comparisons in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "dialog/dlg.hpp"
#include "game/tlk.hpp"

namespace orvan::dialog_test {

struct compiled_dialogue {
  dlg::dlg d;
  const tlk::tlk_table* tlk = nullptr;

  std::string text(const dlg::text_ref& t) const {
    std::int64_t n = std::get<dlg::Strref>(t).n;
    if (n < 0 || n >= static_cast<std::int64_t>(tlk->size())) return "?" + std::to_string(n);
    return (*tlk)[static_cast<std::size_t>(n)].text.str();
  }
  // The number of the string-table entry holding this text, in decimal.
  std::string number(const std::string& text) const {
    for (std::size_t i = 0; i < tlk->size(); ++i)
      if ((*tlk)[i].text.str() == text) return std::to_string(i);
    ADD_FAILURE() << "no string [" << text << "]";
    return "?";
  }
  // The state whose text this is, or -1.
  std::int64_t find(const std::string& say) const {
    for (std::size_t i = 0; i < d.states.size(); ++i)
      if (text(d.states[i].say) == say) return static_cast<std::int64_t>(i);
    ADD_FAILURE() << "no state says [" << say << "] in " << d.name;
    return -1;
  }
  // The transitions of state i: [?trigger "reply" !action j"journal" fFLAGS >target] ...
  std::string transitions(std::int64_t i) const {
    if (i < 0 || i >= static_cast<std::int64_t>(d.states.size())) return "(none)";
    std::string r;
    for (const auto& t : d.states[static_cast<std::size_t>(i)].transitions) {
      r += "[";
      if (t.trigger) r += "?" + *t.trigger + " ";
      if (t.reply) r += "\"" + text(*t.reply) + "\" ";
      if (t.action) r += "!" + *t.action + " ";
      if (t.journal) r += "j\"" + text(*t.journal) + "\" ";
      if (t.extra_flags) r += "f" + std::to_string(t.extra_flags) + " ";
      if (const auto* e = std::get_if<dlg::Extern>(&t.next))
        r += ">" + e->dialogue + "." + std::to_string(e->state);
      else
        r += "EXIT";
      r += "]";
    }
    return r;
  }
};

}  // namespace orvan::dialog_test
