// Crafted dialogues that no compiler writes but a damaged or hostile file can hold: states
// that share their transitions and texts, header values of -1 and -2^31, and weights that
// run against the state order. Reading and printing them stays linear in the file's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/dialogue_state.hpp"
#include "dialog/dlg.hpp"
#include "sample_game/dialogues.hpp"

namespace orvan {
namespace {

using CraftedDlg = dialog_test::DialogueStateTest;

struct raw_state {
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::int32_t trigger = -1;
};
struct raw_transition {
  std::int32_t flags = 0x08;  // an exit
  std::int32_t trigger = 0;
};

// The bytes of a DLG file laid out as written: states, transitions, state-trigger entries,
// transition-trigger entries, then the text area; each text entry is (offset, length).
std::string raw_dlg(const std::vector<raw_state>& states,
                    const std::vector<raw_transition>& transitions,
                    const std::vector<std::pair<std::int32_t, std::int32_t>>& state_texts,
                    const std::vector<std::pair<std::int32_t, std::int32_t>>& transition_texts,
                    const std::string& area) {
  std::int64_t trans_off = 52 + 16 * static_cast<std::int64_t>(states.size());
  std::int64_t strig_off = trans_off + 32 * static_cast<std::int64_t>(transitions.size());
  std::int64_t ttrig_off = strig_off + 8 * static_cast<std::int64_t>(state_texts.size());
  std::int64_t action_off = ttrig_off + 8 * static_cast<std::int64_t>(transition_texts.size());
  std::string b = "DLG V1.0";
  for (std::int64_t v : {static_cast<std::int64_t>(states.size()), std::int64_t{52},
                         static_cast<std::int64_t>(transitions.size()), trans_off, strig_off,
                         static_cast<std::int64_t>(state_texts.size()), ttrig_off,
                         static_cast<std::int64_t>(transition_texts.size()), action_off,
                         std::int64_t{0}, std::int64_t{0}})
    util::put_int(b, v);
  for (const raw_state& s : states)
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{s.first}, std::int64_t{s.count}, std::int64_t{s.trigger}})
      util::put_int(b, v);
  for (const raw_transition& t : transitions) {
    for (std::int64_t v : {std::int64_t{t.flags}, std::int64_t{0}, std::int64_t{0},
                           std::int64_t{t.trigger}, std::int64_t{0}})
      util::put_int(b, v);
    b.append(12, '\0');
  }
  for (const auto& tables : {state_texts, transition_texts})
    for (auto [offset, length] : tables) {
      util::put_int(b, offset);
      util::put_int(b, length);
    }
  return b + area;
}

struct loaded {
  dlg::dlg d;
  std::string printed;
};
loaded load(const std::string& bytes) {
  orvan::run rs;
  loaded l;
  ::testing::internal::CaptureStdout();
  l.d = dlg::load_dlg(rs, "Crafted", bytes);
  l.printed = ::testing::internal::GetCapturedStdout();
  return l;
}

// Every state of a file may read at most twice the file's size in transitions and texts,
// and 1 MiB besides: states that each read their own stay far below, states that all read
// the same large ranges fail the load as a damaged file does.
TEST_F(CraftedDlg, StatesSharingTransitionsOrTextsAreBoundedByTheFileSize) {
  const std::int64_t slack = 1 << 20;
  struct bound_case {
    const char* what;
    std::string bytes;
    std::int64_t read_per_state;  // bytes of transitions and texts each state reads
    std::size_t states;           // states of the file
  };
  std::vector<bound_case> cases;
  {
    // 200 states that all lead through the same 200 transitions.
    std::vector<raw_state> states(200, raw_state{0, 200});
    std::vector<raw_transition> transitions(200);
    cases.push_back(
        {"shared transitions", raw_dlg(states, transitions, {}, {}, ""), 200 * 32, 200});
  }
  {
    // One state whose 300 transitions all carry the whole text area as their trigger.
    std::vector<raw_transition> transitions(300, raw_transition{0x0A, 0});
    std::string area(8000, 'x');
    std::int32_t area_at = 52 + 16 + 32 * 300 + 8;
    cases.push_back({"shared texts",
                     raw_dlg({raw_state{0, 300}}, transitions, {}, {{area_at, 8000}}, area),
                     300 * (32 + 8000), 1});
  }
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t allowed = 2 * static_cast<std::int64_t>(c.bytes.size()) + slack;
    // The state whose reading goes past the allowance, counting whole states (in the
    // shared-texts file a single state reads it all).
    std::int64_t failing = c.states == 1 ? 0 : allowed / c.read_per_state;
    ASSERT_GT(c.read_per_state * static_cast<std::int64_t>(c.states), allowed);
    loaded l = load(c.bytes);
    EXPECT_TRUE(l.d.states.empty());
    EXPECT_EQ(l.printed,
              util::format("ERROR: problem loading state %lld: [Crafted.DLG] states read more "
                           "than %lld bytes of transitions and texts from the %zu-byte file: its "
                           "tables overlap\n[Crafted.DLG] loaded\n",
                           static_cast<long long>(failing), static_cast<long long>(allowed),
                           c.bytes.size()));
  }

  // Sharing within the allowance reads as stored: 30 states through the same 30
  // transitions, and a large dialogue whose states each read their own.
  std::vector<raw_transition> transitions(30);
  loaded shared =
      load(raw_dlg(std::vector<raw_state>(30, raw_state{0, 30}), transitions, {}, {}, ""));
  ASSERT_EQ(shared.d.states.size(), 30u);
  EXPECT_EQ(shared.d.states[29].transitions.size(), 30u);
  std::string big = sample::dlg_bytes(sample::generated_dialogue(0, 20000, 50, 2));
  EXPECT_EQ(load(big).d.states.size(), 20000u);
}

// Counts and offsets of -1 and -2^31 in the header, and a target name that fills its field.
TEST_F(CraftedDlg, NegativeCountsAndOffsetsAndNamesWithoutANul) {
  sample::dialogue_desc desc{"D", 0, {sample::state_desc{1, "", {}, {}}}};
  desc.states[0].lines.push_back(sample::line_desc{.reply = 2, .next = "ABCDEFGH:1"});
  const std::string good = sample::dlg_bytes(desc);
  auto patched = [&](std::size_t at, std::int64_t v) {
    std::string b = good;
    return b.replace(at, 4, util::write_int(v));
  };
  struct header_case {
    const char* what;
    std::string bytes;
    std::size_t states;
    std::string printed;
  };
  const header_case cases[] = {
      {"state count -1", patched(8, -1), 0, "[Crafted.DLG] loaded\n"},
      {"state count -2^31", patched(8, -0x80000000LL), 0, "[Crafted.DLG] loaded\n"},
      {"transition table at -2^31", patched(20, -0x80000000LL), 0,
       util::format("ERROR: problem loading state 0: [Crafted.DLG] transition 0 at offset "
                    "-2147483648 lies outside the %zu-byte file\n[Crafted.DLG] loaded\n",
                    good.size())},
      {"state table at -1", patched(12, -1), 0,
       util::format("ERROR: problem loading state 0: [Crafted.DLG] state entry 0 at offset -1 "
                    "lies outside the %zu-byte file\n[Crafted.DLG] loaded\n",
                    good.size())},
      {"as written", good, 1, "[Crafted.DLG] loaded\n"},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.what);
    loaded l = load(c.bytes);
    EXPECT_EQ(l.d.states.size(), c.states);
    EXPECT_EQ(l.printed, c.printed);
  }
  loaded l = load(good);
  ASSERT_EQ(l.d.states.size(), 1u);
  ASSERT_EQ(l.d.states[0].transitions.size(), 1u);
  EXPECT_EQ(l.d.states[0].transitions[0].next, dlg::next_target(dlg::Extern{"ABCDEFGH", 1}));
}

// The states named in the "Triggers after states" comment of state i: the later triggered
// states with a weight below i's, in increasing order.
std::string expected_comment(const dlg::dlg& d, std::size_t i) {
  std::string list;
  for (std::size_t j = i + 1; j < d.states.size(); ++j)
    if (!d.states[j].trigger.empty() && d.states[j].trigger_weight &&
        *d.states[j].trigger_weight < *d.states[i].trigger_weight)
      list += " " + std::to_string(j);
  return list.empty() ? ""
                      : "/* Triggers after states #:" + list +
                            " even though they appear after this state */\n";
}

// The D text without the origin comments.
std::string emitted(const dlg::dlg& d) {
  orvan::run rs;
  d_emit::emission e;
  e.options.from_comments = false;
  std::string text;
  ::testing::internal::CaptureStdout();
  d_emit::emit_d_text(rs, d, {}, nullptr, text, nullptr, std::nullopt, e);
  ::testing::internal::GetCapturedStdout();
  return text;
}

TEST_F(CraftedDlg, TriggersAfterStatesListsEveryLaterStateWithALowerWeight) {
  // States with and without triggers and weights in a pseudo-random mix.
  dlg::dlg d{"MIX", {}, 0};
  std::uint64_t seed = 99;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    dlg::dlg_state s;
    s.say = dlg::Strref{0};
    s.label = std::to_string(i);
    unsigned kind = (seed >> 40) % 4;
    if (kind != 0) s.trigger = "T()";
    if (kind != 1) s.trigger_weight = static_cast<std::int64_t>((seed >> 20) % 300);
    d.states.push_back(s);
  }
  std::string text = emitted(d);
  std::size_t found = 0;
  for (std::size_t i = 0; i < d.states.size(); ++i) {
    const dlg::dlg_state& s = d.states[i];
    if (s.trigger.empty() || !s.trigger_weight) continue;
    std::string head = "\nIF WEIGHT #" + std::to_string(*s.trigger_weight) + " " +
                       expected_comment(d, i) + "~T()~ THEN BEGIN " + std::to_string(i) + "\n";
    found = text.find(head, found);
    ASSERT_NE(found, std::string::npos) << "state " << i;
  }
}

TEST_F(CraftedDlg, TriggersAfterStatesListsAreCutAtTheLimit) {
  // Weights against the state order: state i is listed by every state before it.
  const std::size_t n = 800;
  ASSERT_GT(n * (n - 1) / 2, d_emit::listed_states_limit);
  dlg::dlg d{"BACK", {}, 0};
  for (std::size_t i = 0; i < n; ++i) {
    dlg::dlg_state s;
    s.say = dlg::Strref{0};
    s.trigger = "T()";
    s.trigger_weight = static_cast<std::int64_t>(n - i);
    d.states.push_back(s);
  }
  std::string text = emitted(d);
  std::size_t listed = 0, cut = 0, lists = 0;
  for (std::size_t at = 0;
       (at = text.find("/* Triggers after states #:", at)) != std::string::npos;) {
    std::size_t end = text.find(" even though", at);
    std::string list = text.substr(at + 27, end - at - 27);
    ++lists;
    if (list.ends_with(" ...")) {
      ++cut;
      list.resize(list.size() - 4);
    }
    for (char c : list) listed += c == ' ';
    at = end;
  }
  EXPECT_EQ(lists, n - 1);  // every state but the last has later states below it
  EXPECT_EQ(listed, d_emit::listed_states_limit);
  // The list that reaches the limit and every later one end with the ellipsis.
  std::size_t full_lists = 0;
  for (std::size_t total = 0; total + (n - 1 - full_lists) <= d_emit::listed_states_limit;)
    total += n - 1 - full_lists++;
  EXPECT_EQ(cut, n - 1 - full_lists);
  EXPECT_NE(text.find("/* Triggers after states #: ... even though"), std::string::npos);
}

}  // namespace
}  // namespace orvan
