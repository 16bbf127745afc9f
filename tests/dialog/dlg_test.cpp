// Reading and writing DLG files: byte-exact round trips, the exact layout of a written file,
// the fixed ordering of state triggers, damaged files, and the text normalisations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "dialog/dialogue_state.hpp"
#include "dialog/dlg.hpp"
#include "platform/platform.hpp"
#include "sample_game/dialogues.hpp"

namespace orvan {
namespace {

using sample::dialogue_desc;
using sample::line_desc;
using sample::state_desc;

using DlgTest = dialog_test::DialogueStateTest;

void patch_int(std::string& bytes, std::size_t at, std::int64_t v) {
  std::string b = util::write_int(v);
  bytes.replace(at, 4, b);
}

// Loads while capturing what is printed.
dlg::dlg load_quietly(const std::string& name, const std::string& bytes, std::string* printed,
                      dlg::origin_index* origins = nullptr) {
  orvan::run rs;
  ::testing::internal::CaptureStdout();
  dlg::dlg d = dlg::load_dlg(rs, name, bytes, origins);
  std::string out = ::testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return d;
}

// A dialogue that uses every part of the format. Its weights are already the indices the
// writer hands out and its texts are already normalised, so reading it back must give this
// very model.
dialogue_desc rich_dialogue() {
  dialogue_desc d{"Rich", 3, {}};
  d.states.push_back(state_desc{10, "Global(\"x\",\"LOCALS\",0)\r\nTrue()", 1, {}});
  d.states[0].lines.push_back(
      line_desc{11, 12, "True()", "SetGlobal(\"x\",\"LOCALS\",1)\r\n", "1", 0x20});
  d.states[0].lines.push_back(
      line_desc{13, std::nullopt, std::nullopt, std::nullopt, "OTHERDLG:4", 0x100});
  d.states[0].lines.push_back(line_desc{.journal = 14, .action = "Kill(Myself)"});
  d.states.push_back(state_desc{20, "", std::nullopt, {}});
  d.states[1].lines.push_back(line_desc{.reply = 21, .trigger = "False()"});
  d.states.push_back(state_desc{30, "NumTimesTalkedTo(0)", 0, {}});
  d.states.push_back(state_desc{40, "", std::nullopt, {}});  // no transitions at all
  return d;
}

TEST_F(DlgTest, WrittenFilesReadBackToTheSameModelAndTheSameBytes) {
  std::vector<dialogue_desc> cases = {rich_dialogue(), dialogue_desc{"EMPTY", 0, {}}};
  for (int i = 0; i < 4; ++i) cases.push_back(sample::generated_dialogue(i, 25, 300, 4));
  for (const dialogue_desc& desc : cases) {
    SCOPED_TRACE(desc.name);
    std::string first = sample::dlg_bytes(desc);
    dlg::dlg loaded = load_quietly(desc.name, first, nullptr);
    std::string second = dlg::encode_dlg(loaded);
    EXPECT_EQ(first, second);
    EXPECT_EQ(loaded.name, util::upper(desc.name));
  }
  dlg::dlg expected = sample::dialogue_model(rich_dialogue());
  EXPECT_EQ(load_quietly("Rich", sample::dlg_bytes(rich_dialogue()), nullptr), expected);
}

TEST_F(DlgTest, WritesTheTablesInTheirOrderWithoutGaps) {
  dialogue_desc desc{"tiny", 0, {state_desc{5, "True()", 0, {}}}};
  desc.states[0].lines.push_back(line_desc{.reply = 7, .action = "X()", .next = "BAR:2"});
  std::string expected = "DLG V1.0";
  for (int v : {1, 52, 1, 68, 100, 1, 108, 0, 108, 1, 0}) expected += util::write_int(v);
  for (int v : {5, 0, 1, 0}) expected += util::write_int(v);        // state
  for (int v : {0x05, 7, 0, 0, 0}) expected += util::write_int(v);  // transition
  expected += std::string("BAR\0\0\0\0\0", 8) + util::write_int(2);
  expected += util::write_int(116) + util::write_int(6);  // state trigger
  expected += util::write_int(122) + util::write_int(3);  // action
  expected += "True()X()";
  EXPECT_EQ(sample::dlg_bytes(desc), expected);
}

// The state-trigger index stored in state i's entry.
std::int32_t trigger_index(const std::string& bytes, int i) {
  return util::read_int(bytes, 52 + 16 * static_cast<std::size_t>(i) + 12);
}

TEST_F(DlgTest, StateTriggersAreNumberedByTheFixedMergeSort) {
  struct state_case {
    std::string trigger;
    std::optional<std::int64_t> weight;
  };
  struct order_case {
    const char* what;
    std::vector<state_case> states;
    std::vector<std::size_t> order;
  };
  const std::optional<std::int64_t> none;
  std::vector<order_case> cases = {
      {"weights 2, 0, 1", {{"A()", 2}, {"B()", 0}, {"C()", 1}}, {1, 2, 0}},
      {"weights 0, 1, 2", {{"A()", 0}, {"B()", 1}, {"C()", 2}}, {0, 1, 2}},
      // An unweighted triggered state compares by state number with everything, so the
      // insertion of state 2 stops behind it although weight 1 is below weight 5.
      {"insertion with an unweighted state", {{"A()", 5}, {"B()", none}, {"C()", 1}}, {0, 1, 2}},
      // Seven states: the halves 0-2 and 3-6 are sorted by insertion, then merged.
      {"merge of mixed states",
       {{"A()", 3}, {"", none}, {"C()", 1}, {"D()", none}, {"E()", 0}, {"", none}, {"G()", 2}},
       {2, 0, 3, 4, 6, 1, 5}},
      {"untriggered states keep their order", {{"", none}, {"B()", 9}, {"", none}}, {1, 0, 2}},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogue_desc desc{"ORDER", 0, {}};
    for (const state_case& s : c.states)
      desc.states.push_back(state_desc{.say = 1, .trigger = s.trigger, .weight = s.weight});
    dlg::dlg model = sample::dialogue_model(desc);
    EXPECT_EQ(dlg::state_trigger_order(model.states), c.order);

    // The written file: state entries in index order, trigger indices in sorted order, and
    // the trigger texts in the text area in that order too.
    std::string bytes = sample::dlg_bytes(desc);
    std::string texts;
    std::int32_t next = 0;
    std::vector<std::int32_t> expected_index(c.states.size(), -1);
    for (std::size_t i : c.order)
      if (!c.states[i].trigger.empty()) {
        expected_index[i] = next++;
        texts += c.states[i].trigger;
      }
    for (std::size_t i = 0; i < c.states.size(); ++i)
      EXPECT_EQ(trigger_index(bytes, static_cast<int>(i)), expected_index[i]) << "state " << i;
    EXPECT_EQ(bytes.substr(bytes.size() - texts.size()), texts);
  }
}

TEST_F(DlgTest, ReadsTheFlagAndTriggerEdgeCases) {
  // One state with a trigger and one transition with a reply into BAR state 2.
  dialogue_desc desc{"EDGE", 0, {state_desc{5, "True()", 0, {}}}};
  desc.states[0].lines.push_back(
      line_desc{7, std::nullopt, std::nullopt, std::nullopt, "BAR:2", 0x20});
  const std::string base = sample::dlg_bytes(desc);
  const std::size_t trans = 68, strig = 100;
  ASSERT_EQ(util::read_int(base, trans), 0x21);

  // Flags 0x21: extra flags 0x20, a reply, and written back as 0x21.
  dlg::dlg d = load_quietly("EDGE", base, nullptr);
  ASSERT_EQ(d.states.size(), 1u);
  EXPECT_EQ(d.states[0].transitions[0].extra_flags, 0x20);
  EXPECT_EQ(d.states[0].transitions[0].reply, dlg::text_ref(dlg::Strref{7}));
  EXPECT_EQ(util::read_int(dlg::encode_dlg(d), trans), 0x21);

  // A state trigger of length 0: no trigger, no weight, written back with index -1.
  std::string empty_trigger = base;
  patch_int(empty_trigger, strig + 4, 0);
  d = load_quietly("EDGE", empty_trigger, nullptr);
  EXPECT_EQ(d.states[0].trigger, "");
  EXPECT_FALSE(d.states[0].trigger_weight);
  std::string rewritten = dlg::encode_dlg(d);
  EXPECT_EQ(rewritten.substr(52 + 12, 4), std::string(4, '\xff'));
  EXPECT_EQ(util::read_int(rewritten, 28), 0);  // no state triggers

  // Flag 0x08 with a target name still stored: an ending transition, written as 12 zeros.
  std::string ending = base;
  patch_int(ending, trans, 0x08);
  d = load_quietly("EDGE", ending, nullptr);
  EXPECT_EQ(d.states[0].transitions[0].next, dlg::next_target(dlg::Exit{}));
  EXPECT_FALSE(d.states[0].transitions[0].reply);
  EXPECT_EQ(dlg::encode_dlg(d).substr(trans + 20, 12), std::string(12, '\0'));
}

TEST_F(DlgTest, WritesTargetNamesCutToEightBytesAndNormalisedTexts) {
  dlg::dlg d{"CUT", {}, 0};
  d.states.push_back(dlg::make_state(dlg::Strref{1}, "x", {}));
  d.states[0].trigger = "True()  \n  False()";
  d.states[0].transitions.push_back(dlg::make_transition(dlg::Extern{"NINECHARS", 3}));
  std::string bytes = dlg::encode_dlg(d);
  EXPECT_EQ(bytes.substr(68 + 20, 8), "NINECHAR");
  EXPECT_EQ(bytes.substr(bytes.size() - 15), "True()\r\nFalse()");
  EXPECT_EQ(d.states[0].label, "0");  // labels become state numbers
}

TEST_F(DlgTest, NormalisesTextsAfterClosingParentheses) {
  struct norm_case {
    std::string in, dlg_text, d_text;
  };
  std::vector<norm_case> cases = {
      {"True()  \n  False()", "True()\r\nFalse()", "True()\nFalse()"},
      {"A()\r\nB()\r\n", "A()\r\nB()\r\n", "A()\nB()\n"},
      {"A()\tB()", "A()\r\nB()", "A()\nB()"},
      {"A() ) B()", "A()\r\n)\r\nB()", "A()\n)\nB()"},
      {"A()B() C", "A()B()\r\nC", "A()B()\nC"},
      {"no call ( here", "no call ( here", "no call ( here"},
      {"", "", ""},
  };
  for (const norm_case& c : cases) {
    EXPECT_EQ(dlg::normalize_dlg_text(c.in), c.dlg_text) << c.in;
    EXPECT_EQ(dlg::normalize_d_text(c.in, {}), c.d_text) << c.in;
  }
}

// No DLG file is written larger than the program reads back.
TEST_F(DlgTest, AFileLargerThanTheProgramReadsIsNotWritten) {
  dlg::dlg d;
  d.name = "BIG";
  dlg::dlg_state s;
  s.say = dlg::Strref{1};
  dlg::dlg_transition t;
  t.next = dlg::Exit{};
  t.action = std::string(util::max_file_size, 'x');
  s.transitions.push_back(t);
  d.states.push_back(s);
  try {
    dlg::encode_dlg(d);
    ADD_FAILURE() << "encoded";
  } catch (const failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "[BIG.DLG] would be 16777319 bytes, more than the 16777211 a file may have");
  }
  d.states[0].transitions[0].action = std::string(util::max_file_size - 108, 'x');
  EXPECT_EQ(dlg::encode_dlg(d).size(), static_cast<std::size_t>(util::max_file_size));
}

TEST_F(DlgTest, ShortOrForeignBuffersGiveTheEmptyDialogue) {
  std::string printed;
  std::string forty = "DLG V1.0" + std::string(32, '\0');
  dlg::dlg d = load_quietly("Short", forty, &printed);
  EXPECT_EQ(d, (dlg::dlg{"SHORT", {}, 0}));
  EXPECT_EQ(printed, "WARNING: Short is not a valid DLG file (too small)[Short.DLG] loaded\n");

  std::string other = "DLG V2.0" + std::string(80, '\0');
  d = load_quietly("Other", other, &printed);
  EXPECT_TRUE(d.states.empty());
  EXPECT_EQ(printed, "[Other.DLG] loaded\n");
  d = load_quietly("Tiny", "DLG", &printed);
  EXPECT_TRUE(d.states.empty());
  EXPECT_EQ(printed, "[Tiny.DLG] loaded\n");
}

TEST_F(DlgTest, DamagedTablesNeverReadPastTheBuffer) {
  // Two states: state 0 triggered with one transition (trigger and action), state 1 with
  // one transition.
  dialogue_desc desc{"Broken", 0, {state_desc{1, "True()", 0, {}}, state_desc{2, "", {}, {}}}};
  desc.states[0].lines.push_back(
      line_desc{.reply = 3, .trigger = "A()", .action = "B()", .next = "1"});
  desc.states[1].lines.push_back(line_desc{.reply = 4});
  const std::string base = sample::dlg_bytes(desc);
  // Layout: states at 52, transitions at 84, state triggers at 148, transition triggers
  // at 156, actions at 164, texts at 172.
  ASSERT_EQ(util::read_int(base, 20), 84);
  ASSERT_EQ(util::read_int(base, 24), 148);

  struct damage {
    const char* what;
    std::size_t at;  // where an integer is replaced, or npos to cut the buffer at `value`
    std::int64_t value;
    std::size_t states;   // states that load
    std::string message;  // part of what is printed
  };
  const std::size_t cut = std::string::npos;
  const std::string state0 = "ERROR: problem loading state 0: [Broken.DLG] ";
  const std::string state1 = "ERROR: problem loading state 1: [Broken.DLG] ";
  std::vector<damage> cases = {
      // The bytes after the two states are read as further states until one fails.
      {"huge state count", 8, 0x7fffffff, 0,
       "ERROR: problem loading state 3: [Broken.DLG] transition "},
      {"state table past the end", 12, 100000, 0, state0 + "state entry 0 at offset 100000"},
      {"negative state table", 12, -16, 0, state0 + "state entry 0 at offset -16"},
      {"first transition past the end", 52 + 16 + 4, 5000, 0, state1 + "transition 5000"},
      {"huge transition count", 52 + 8, 0x7fffffff, 0, state0 + "action entry 181 at offset 1612"},
      {"negative transition count", 52 + 8, -3, 2, "[Broken.DLG] loaded\n"},
      {"state trigger entry past the end", 52 + 12, 1000000, 0,
       state0 + "state trigger entry 1000000"},
      {"state trigger text outside", 148, 90000, 2,
       "WARNING: Broken has an invalid trigger/action (0), defaulting to \"\"\n"},
      {"negative text length", 156 + 4, -2, 2,
       "WARNING: Broken has an invalid trigger/action (0), defaulting to \"\"\n"},
      {"transition trigger entry past the end", 84 + 12, 77777, 0,
       state0 + "transition trigger entry 77777"},
      {"action entry past the end", 84 + 16, 2223, 0, state0 + "action entry 2223"},
      {"buffer cut inside the tables", cut, 150, 0, state0 + "state trigger entry 0 at offset 148"},
      {"buffer cut inside the texts", cut, 174, 2,
       "WARNING: Broken has an invalid trigger/action (0), defaulting to \"\"\n"},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = base;
    if (c.at == cut)
      bytes.resize(static_cast<std::size_t>(c.value));
    else
      patch_int(bytes, c.at, c.value);
    std::string printed;
    dlg::dlg d = load_quietly("Broken", bytes, &printed);
    EXPECT_EQ(d.states.size(), c.states);
    EXPECT_EQ(d.name, "BROKEN");
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    if (c.states == 0) {
      EXPECT_EQ(d.flags, 0);
    }
  }
}

// A table cut short fails at the first entry that lies outside, named by its own number.
TEST_F(DlgTest, CutTablesNameTheFirstEntryOutside) {
  dialogue_desc two_states{"Cut", 0, {state_desc{1, "", {}, {}}, state_desc{2, "", {}, {}}}};
  dialogue_desc two_lines{"Cut", 0, {state_desc{1, "", {}, {line_desc{}, line_desc{}}}}};
  struct cut_case {
    std::string bytes;
    std::string message;
  };
  const cut_case cases[] = {
      {sample::dlg_bytes(two_states).substr(0, 76),
       "ERROR: problem loading state 1: [Cut.DLG] state entry 1 at offset 68 lies outside the "
       "76-byte file\n"},
      {sample::dlg_bytes(two_lines).substr(0, 120),
       "ERROR: problem loading state 0: [Cut.DLG] transition 1 at offset 100 lies outside the "
       "120-byte file\n"},
  };
  for (const cut_case& c : cases) {
    std::string printed;
    EXPECT_TRUE(load_quietly("Cut", c.bytes, &printed).states.empty());
    EXPECT_EQ(printed, c.message + "[Cut.DLG] loaded\n");
  }
}

// Random damage to the integers of a file: the dialogue loads whole or empty, and what
// loads is written as a file that reads and writes back to the same bytes.
TEST_F(DlgTest, RandomlyDamagedFilesLoadWholeOrEmpty) {
  const std::string base = sample::dlg_bytes(sample::generated_dialogue(7, 12, 50, 3));
  const std::size_t states = 12;
  std::uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  const std::int64_t values[] = {-1, 0, 1, 7, 52, 0x7fffffff, -0x7fffffff - 1, 1 << 20};
  std::string failures;
  ::testing::internal::CaptureStdout();
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = base;
    std::size_t at = 8 + 4 * (next() % ((bytes.size() - 8) / 4));
    patch_int(bytes, at, round % 2 ? values[next() % 8] : static_cast<std::int64_t>(next()));
    dlg::dlg d = dlg::load_dlg(rs, "FUZZ", bytes);
    std::string written = dlg::encode_dlg(d);
    dlg::dlg again = dlg::load_dlg(rs, "FUZZ", written);
    if ((d.states.size() != states && !d.states.empty()) || dlg::encode_dlg(again) != written)
      failures.append(" ").append(std::to_string(at));
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(failures, "") << "patches at these offsets";
}

TEST_F(DlgTest, EncodingRefusesUnresolvedTextsAndTargets) {
  struct bad_case {
    const char* what;
    dlg::text_ref say;
    dlg::next_target next;
    std::string message;
  };
  tlk::literal_text hello{"Hello", "", "Hello", ""};
  std::vector<bad_case> cases = {
      {"literal text", dlg::Literal{hello}, dlg::Exit{}, "tlk_ify: ls"},
      {"translation reference", dlg::TraRef{3}, dlg::Exit{}, "tlk_ify: ts"},
      {"symbolic target", dlg::Strref{1}, dlg::Symbolic{"X", "a"}, "emit_dlg symbolic transition"},
      {"copy placeholder", dlg::Strref{1}, dlg::Copy{"X", "a"}, "unresolved COPY_TRANS"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    dlg::dlg d{"BAD", {}, 0};
    d.states.push_back(dlg::make_state(c.say, "s", {dlg::make_transition(c.next)}));
    platform::temp_file f =
        platform::create_temp_file(platform::temp_directory(), "dlgtest", 8, ".dlg", 10);
    try {
      dlg::save_dlg(rs, d, f.file);
      ADD_FAILURE() << "save_dlg succeeded";
    } catch (const failure& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    platform::close(f.file);
    EXPECT_EQ(util::file_size(platform::disk(), f.path), 0);  // nothing was written
    platform::remove_file(f.path);
  }
}

TEST_F(DlgTest, SaveWritesTheFileAndReportsItsCounts) {
  dialogue_desc desc = rich_dialogue();
  dlg::dlg d = sample::dialogue_model(desc);
  platform::temp_file f =
      platform::create_temp_file(platform::temp_directory(), "dlgtest", 8, ".dlg", 10);
  ::testing::internal::CaptureStdout();
  dlg::save_dlg(rs, d, f.file);
  // The message names the file written.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[" + f.path + "] saved\t4 states, 4 trans, 2 strig, 2 ttrig, 2 actions\n");
  EXPECT_EQ(util::load_file(rs, f.path), sample::dlg_bytes(desc));
  platform::remove_file(f.path);
}

TEST_F(DlgTest, OriginIndexHoldsIncomingTransitionsNewestFirst) {
  dialogue_desc a{"A", 0, {state_desc{1, "", {}, {}}, state_desc{2, "", {}, {}}}};
  a.states[0].lines.push_back(line_desc{.reply = 3, .next = "1"});
  a.states[0].lines.push_back(line_desc{.reply = 4});
  dialogue_desc b{"B", 0, {state_desc{1, "", {}, {}}}};
  b.states[0].lines.push_back(line_desc{.reply = 3});
  b.states[0].lines.push_back(line_desc{.reply = 4, .next = "a:1"});
  load_quietly("a", sample::dlg_bytes(a), nullptr, &origins_);
  load_quietly("b", sample::dlg_bytes(b), nullptr, &origins_);
  std::vector<dlg::origin> expected = {{"B", 0, 1}, {"A", 0, 0}};
  EXPECT_EQ(dlg::origins_of(origins_, "a", 1), expected);
  EXPECT_TRUE(dlg::origins_of(origins_, "A", 0).empty());

  // Without an index, and for a dialogue that fails to load, nothing is added.
  dlg::origin_index fresh;
  load_quietly("a", sample::dlg_bytes(a), nullptr);
  EXPECT_TRUE(dlg::origins_of(fresh, "A", 1).empty());
  std::string broken = sample::dlg_bytes(a);
  patch_int(broken, 52 + 16 + 12, 999);  // state 1's trigger entry lies outside
  load_quietly("a", broken, nullptr, &fresh);
  EXPECT_TRUE(dlg::origins_of(fresh, "A", 1).empty());
}

TEST_F(DlgTest, ConstructorsBuildPlainStatesAndTransitions) {
  dlg::dlg_state g = dlg::make_goto_state(dlg::Strref{4}, "here", "OTHER", "there");
  EXPECT_EQ(g.label, "here");
  EXPECT_EQ(g.trigger, "");
  EXPECT_FALSE(g.trigger_weight);
  ASSERT_EQ(g.transitions.size(), 1u);
  EXPECT_EQ(g.transitions[0], dlg::make_transition(dlg::Symbolic{"OTHER", "there"}));
  const dlg::dlg_transition& t = g.transitions[0];
  EXPECT_FALSE(t.reply || t.journal || t.trigger || t.action);
  EXPECT_EQ(t.extra_flags, 0);
  EXPECT_EQ(dlg::tlk_ify(dlg::Strref{42}), 42);
}

}  // namespace
}  // namespace orvan
