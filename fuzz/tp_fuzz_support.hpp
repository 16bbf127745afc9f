// Pieces of the installer's fuzz targets: the input wrapped into a one-component TP2 script
// and parsed, and the environment its actions and patches run in (a game with a few strings
// and one translation, no operations of the driver).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/run.hpp"
#include "fuzz_support.hpp"
#include "installer/tp_env.hpp"
#include "installer/tp_parser.hpp"
#include "syntax/source.hpp"

namespace orvan::fuzz {

// The actions of "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ " + prefix + text, or nothing when that
// does not parse (parse errors print; the targets close standard output).
inline std::optional<tp::tp_file> parse_component(std::string_view prefix, std::string_view text) {
  std::string tp2 = "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ ";
  tp2.append(prefix).append(text);
  try {
    syntax::source src = syntax::make_source(quiet_run(), "fuzz.tp2", std::move(tp2));
    tp::tp_file f = tp::parse_tp2(src);
    if (f.components.size() != 1) return std::nullopt;
    return f;
  } catch (const failure&) {
    return std::nullopt;
  }
}

// What a component's actions and patches run with; every target run gets a fresh one, so
// the installer's variables (kept by the run) start empty.
struct install_env {
  orvan::run run;
  load::game game;
  tra::translations translations;
  tp::operations ops;
  tp::installer_state state;
  tp::tp_file script;
  tp::tp_env env{game, translations, ops, state, "fuzz.tp2", script};

  explicit install_env(tp::tp_file f) : script(std::move(f)) {
    game.run = &run;
    for (const char* t : {"Yes", "No"}) {
      tlk::tlk_entry e;
      e.text = t;
      game.dialog.push_back(e);
    }
    load::index_strings(game);
    translations.next = static_cast<std::int64_t>(game.dialog.size());
    tra::load_translations(translations,
                           {{1, dlg::Literal{tlk::literal_text{"One", "", "One", ""}}}});
  }
};

}  // namespace orvan::fuzz
