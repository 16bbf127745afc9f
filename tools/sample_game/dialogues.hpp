// DLG resources for sample games: a dialogue written as a small description and turned
// into the bytes of its DLG file by the program's own writer, and generated dialogues for
// benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialog/dlg.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan::sample {

// One transition (a player's reply or a plain continuation).
struct line_desc {
  std::optional<std::int64_t> reply{};  // strref of the reply text
  std::optional<std::int64_t> journal{};
  std::optional<std::string> trigger{};
  std::optional<std::string> action{};
  // "EXIT", a state number of this dialogue ("3"), or another dialogue's state ("BAR:3").
  std::string next = "EXIT";
  std::int64_t extra_flags = 0;  // flag bits above the five presence bits
};

struct state_desc {
  std::int64_t say = 0;
  std::string trigger{};  // empty: no state trigger
  std::optional<std::int64_t> weight{};
  std::vector<line_desc> lines{};
};

struct dialogue_desc {
  std::string name{};  // resource name without extension
  std::int64_t flags = 0;
  std::vector<state_desc> states{};
};

// The dialogue model of a description (the name upper-cased, labels the state numbers).
dlg::dlg dialogue_model(const dialogue_desc& desc);
// The DLG file of a description.
std::string dlg_bytes(const dialogue_desc& desc);

// A dialogue of `states` states for benchmarks: texts spread over strrefs [0, strings),
// about half the states triggered, two or three transitions per state with replies,
// triggers, actions, journal entries, exits, jumps inside the dialogue and into the other
// generated dialogues GEN0 .. GEN<dialogues-1>. The same arguments give the same dialogue.
dialogue_desc generated_dialogue(int index, int states, int strings, int dialogues);
// "GEN" + index.
std::string generated_name(int index);

// The dialogues of the bundled sample game, with the strings they say appended to the
// game's string table: a merchant, a guard whose state triggers carry non-trivial
// weights, and a companion with non-zero dialogue flags; they lead into each other. The
// DLG files go into the named archive.
void add_bundled_dialogues(game_desc& g, const std::string& archive);
// Their names, as added.
std::vector<std::string> bundled_dialogue_names();

}  // namespace orvan::sample
