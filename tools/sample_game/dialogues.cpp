/*
 * Builds DLG resources from short dialogue descriptions, which are either generated from a
 * pseudo-random sequence or written out by hand. dialogue_model resolves each next string into a
 * target and numbers the states, and dlg_bytes passes the model on to the DLG writer. States are
 * referred to by position, so the order in which they are pushed is part of their meaning. The
 * hand-written dialogues first append their strings to the game's string table and use the
 * returned indices as strrefs.
 */
#include "sample_game/dialogues.hpp"

#include "common/failure.hpp"
#include "common/text.hpp"

namespace orvan::sample {

namespace {

// Without a colon the current dialogue is meant: within SAMMERCH, "1" gives SAMMERCH state 1 and
// "SAMGUARD:1" gives SAMGUARD state 1. A jump inside a dialogue is therefore also an Extern, one
// that names its own dialogue. EXIT must be in upper case, and a number that does not parse
// throws.
dlg::next_target target_of(const std::string& dialogue, const std::string& next) {
  if (next == "EXIT") return dlg::Exit{};
  auto colon = next.find(':');
  std::string name = colon == std::string::npos ? dialogue : next.substr(0, colon);
  std::string number = colon == std::string::npos ? next : next.substr(colon + 1);
  auto n = util::parse_integer(number);
  if (!n) throw failure("sample dialogue: bad target [" + next + "]");
  return dlg::Extern{util::upper(name), *n};
}

}  // namespace

dlg::dlg dialogue_model(const dialogue_desc& desc) {
  dlg::dlg d;
  d.name = util::upper(desc.name);
  d.flags = desc.flags;
  for (const state_desc& s : desc.states) {
    std::vector<dlg::dlg_transition> lines;
    for (const line_desc& l : s.lines) {
      dlg::dlg_transition t = dlg::make_transition(target_of(d.name, l.next));
      if (l.reply) t.reply = dlg::Strref{*l.reply};
      if (l.journal) t.journal = dlg::Strref{*l.journal};
      t.trigger = l.trigger;
      t.action = l.action;
      t.extra_flags = l.extra_flags;
      lines.push_back(std::move(t));
    }
    // The label is the number of states stored so far, so the first state is "0" and the next "1",
    // matching the numbers used in line_desc::next.
    dlg::dlg_state state =
        dlg::make_state(dlg::Strref{s.say}, std::to_string(d.states.size()), std::move(lines));
    state.trigger = s.trigger;
    state.trigger_weight = s.weight;
    d.states.push_back(std::move(state));
  }
  return d;
}

std::string dlg_bytes(const dialogue_desc& desc) {
  dlg::dlg d = dialogue_model(desc);
  return dlg::encode_dlg(d);
}

std::string generated_name(int index) {
  return "GEN" + std::to_string(index);
}

dialogue_desc generated_dialogue(int index, int states, int strings, int dialogues) {
  // A small linear congruential sequence keeps the dialogue the same from run to run.
  std::uint64_t seed = 0x2545F4914F6CDD1DULL * static_cast<std::uint64_t>(index + 1);
  // Draws a number from 0 to bound - 1; a bound of 0 gives 0 but still advances the sequence. Each
  // draw depends on those before it, so adding or removing one changes what is generated after it.
  auto next = [&](std::uint64_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return bound == 0 ? 0 : static_cast<std::int64_t>((seed >> 33) % bound);
  };
  auto strref = [&] { return next(static_cast<std::uint64_t>(strings)); };
  dialogue_desc d;
  d.name = generated_name(index);
  int weight = 0;
  for (int i = 0; i < states; ++i) {
    state_desc s;
    s.say = strref();
    // State 0 gets a trigger whatever the draw, and the weight grows only with triggered states:
    // triggers on states 0, 2 and 3 get weights 0, 1 and 2.
    if (i == 0 || next(2) == 0) {
      s.trigger = "NumTimesTalkedTo(" + std::to_string(i) + ")\r\nGlobal(\"gen_" +
                  std::to_string(index) + "\",\"GLOBAL\"," + std::to_string(i % 7) + ")\r\n";
      s.weight = weight++;
    }
    int lines = 2 + static_cast<int>(next(2));
    for (int j = 0; j < lines; ++j) {
      line_desc l;
      l.reply = strref();
      if (next(4) == 0) l.journal = strref();
      if (next(3) == 0) l.trigger = "PartyHasItem(\"MISC" + std::to_string(j) + "\")\r\n";
      if (next(3) == 0)
        l.action = "SetGlobal(\"gen_" + std::to_string(index) + "\",\"GLOBAL\"," +
                   std::to_string(j) + ")\r\nAddExperienceParty(" + std::to_string(50 * j) +
                   ")\r\n";
      // The last state can only exit, which also keeps the bound states - i - 1 above 0. Other
      // jumps inside the dialogue go forward: with 5 states and i = 1 the target is 2 + next(3),
      // so state 2, 3 or 4. A jump to a generated dialogue may pick this same one.
      std::int64_t kind = next(4);
      if (kind == 0 || i + 1 >= states)
        l.next = "EXIT";
      else if (kind == 3 && dialogues > 1)
        l.next = generated_name(static_cast<int>(next(static_cast<std::uint64_t>(dialogues)))) +
                 ":" + std::to_string(next(static_cast<std::uint64_t>(states)));
      else
        l.next = std::to_string(i + 1 + next(static_cast<std::uint64_t>(states - i - 1)));
      s.lines.push_back(std::move(l));
    }
    d.states.push_back(std::move(s));
  }
  return d;
}

namespace {

// Appends a line to the string table and returns its strref.
struct lines {
  tlk::tlk_table& table;
  std::int64_t operator()(const std::string& text, const std::string& sound = "") {
    // The qualifier is needed because the parameter text hides the function of that name.
    table.push_back(sample::text(text, sound));
    return static_cast<std::int64_t>(table.size()) - 1;
  }
};

}  // namespace

// This list is separate from the descriptions in add_bundled_dialogues, so a dialogue added or
// renamed there has to be changed here too.
std::vector<std::string> bundled_dialogue_names() {
  return {"SAMMERCH", "SAMGUARD", "SAMFRND"};
}

void add_bundled_dialogues(game_desc& g, const std::string& archive) {
  lines say{g.dialog};
  std::int64_t welcome = say("Welcome, welcome! Finest goods this side of the river.", "SAMP010");
  std::int64_t wares = say("Show me your wares.");
  std::int64_t news = say("Any news from the road?");
  std::int64_t bye = say("Farewell.");
  std::int64_t road = say("The road north is closed. Ask the guard, if you dare.", "SAMP011");
  std::int64_t journal = say("The Closed Road\n\nThe merchant says the road north is closed.");
  std::int64_t ask = say("I will ask the guard.");
  std::int64_t again = say("Back again? Buy something this time.");
  std::int64_t alarm = say("Halt! The alarm has been raised. Nobody passes.", "SAMP020");
  std::int64_t halt = say("Move along, citizen.", "SAMP021");
  std::int64_t why = say("Why is the road closed?");
  std::int64_t orders = say("Orders. Now move along before I change my mind.");
  std::int64_t hello = say("Hello, friend. Shall we be off?");
  std::int64_t yes = say("Yes, let us go.");
  std::int64_t wait = say("Wait here for me.");

  // Targets count states in push order: the news reply leads from state 0 to 1, then to
  // SAMGUARD:1, its state 2, and back to SAMMERCH:2, whose reply returns to 0. Inserting a state
  // earlier would redirect these jumps.
  dialogue_desc merchant{"SAMMERCH", 0, {}};
  merchant.states.push_back(state_desc{
      welcome,
      "NumTimesTalkedTo(0)",
      0,
      {line_desc{.reply = wares, .action = "StartStore(\"SAMSTORE\",LastTalkedToBy(Myself))"},
       line_desc{.reply = news, .next = "1"}, line_desc{.reply = bye}}});
  merchant.states.push_back(
      state_desc{.say = road,
                 .lines = {line_desc{.reply = ask,
                                     .journal = journal,
                                     .action = "SetGlobal(\"sam_road\",\"GLOBAL\",1)",
                                     .next = "SAMGUARD:1",
                                     .extra_flags = 0x40}}});
  merchant.states.push_back(
      state_desc{again, "NumTimesTalkedToGT(0)", 1, {line_desc{.reply = wares, .next = "0"}}});

  dialogue_desc guard{"SAMGUARD", 0, {}};
  guard.states.push_back(state_desc{alarm, "Global(\"sam_alarm\",\"GLOBAL\",1)", 2, {line_desc{}}});
  guard.states.push_back(
      state_desc{halt,
                 "True()",
                 0,
                 {line_desc{.reply = why, .next = "2"},
                  line_desc{.reply = bye, .trigger = "!Global(\"sam_road\",\"GLOBAL\",1)"}}});
  guard.states.push_back(state_desc{
      orders, "Global(\"sam_road\",\"GLOBAL\",1)", 1, {line_desc{.next = "SAMMERCH:2"}}});

  dialogue_desc friend_{"SAMFRND", 1, {}};
  friend_.states.push_back(state_desc{
      hello,
      "",
      {},
      {line_desc{.reply = yes, .action = "JoinParty()"},
       line_desc{.reply = wait,
                 .action = "SetGlobal(\"sam_wait\",\"GLOBAL\",1)  MoveToPoint([100.200])"}}});

  // When the game is written, the archive name must equal the stored_name of one of its archives,
  // or lay_out throws.
  for (const dialogue_desc* d : {&merchant, &guard, &friend_})
    g.resources.push_back(resource{d->name, "DLG", dlg_bytes(*d), in_archive{archive}, {}});
}

}  // namespace orvan::sample
