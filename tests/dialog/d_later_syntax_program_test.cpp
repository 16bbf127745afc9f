// The later D syntax as users run it: the program compiles D files on the bundled sample
// game (with its BG2-like script tables). The short forms give the very DLG files of their
// long forms; the D files in tests/data/d, written as mods write them (an NPC with
// interjections, banters, a tweak pack), compile to the dialogues they describe; texts in
// script texts become string numbers; names that are not plain write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/compiled_dialogue.hpp"
#include "dialog/dlg.hpp"
#include "driver/support.hpp"
#include "game/tlk.hpp"
#include "platform/platform.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan {
namespace {

using driver_test::read_text;
using driver_test::temp_dir;

const std::string fixtures = ORVAN_FIXTURES_DIR "/d/";

class DLaterSyntax : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    game_ = new sample::game_desc(sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids"));
    sample::write_game(*game_, *dir_ / "game");
  }
  static void TearDownTestSuite() {
    delete game_;
    delete dir_;
  }

  // Runs the program in a directory of its own with the game and these arguments; the
  // dialogues go to `out` there.
  static driver_test::run_result compile(const temp_dir& run_dir, std::vector<std::string> args) {
    platform::make_directory(run_dir / "out");
    std::vector<std::string> all = {"--game", dir_->path + "/game", "--out",
                                    "out",    "--tlkout",           "out.tlk"};
    all.insert(all.end(), args.begin(), args.end());
    return driver_test::run_program(run_dir, {all, "", "xterm"});
  }

  static temp_dir* dir_;
  static sample::game_desc* game_;
};
temp_dir* DLaterSyntax::dir_ = nullptr;
sample::game_desc* DLaterSyntax::game_ = nullptr;

// A compiled dialogue read back, its texts looked up in the string table written beside it.
struct compiled : dialog_test::compiled_dialogue {
  tlk::tlk_table table;

  compiled(const temp_dir& run_dir, const std::string& name) {
    orvan::run quiet;
    quiet.console = &platform::silent_console();
    d = dlg::load_dlg(quiet, name, read_text(run_dir / ("out/" + name + ".DLG")));
    table = tlk::load_tlk(quiet, "out.tlk", read_text(run_dir / "out.tlk"));
    tlk = &table;
  }
  compiled(const compiled&) = delete;
};

// Each short form and its long form, in dialogues of their own (a chain case may also
// touch the game's dialogues, in the same way on both sides): the two D files give
// byte-identical DLG files.
TEST_F(DLaterSyntax, ShortFormsGiveTheDialoguesOfTheirLongForms) {
  struct form {
    const char* short_form;
    const char* long_form;
  };
  const form cases[] = {
      {"IF ~~ s SAY ~A~ ++ ~Reply~ EXIT END", "IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~Reply~ EXIT END"},
      {"IF ~~ s SAY ~A~ + ~Global(\"a\",\"GLOBAL\",1)~ + ~Reply~ DO "
       "~SetGlobal(\"a\",\"GLOBAL\",2)~ "
       "GOTO s END",
       "IF ~~ s SAY ~A~ IF ~Global(\"a\",\"GLOBAL\",1)~ THEN REPLY ~Reply~ "
       "DO ~SetGlobal(\"a\",\"GLOBAL\",2)~ GOTO s END"},
      {"IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~R~ + s END",
       "IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~R~ GOTO s END"},
      {"IF ~~ s SAY ~A~ ++ ~R~ + s END", "IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~R~ GOTO s END"},
      {"IF ~~ s SAY ~A~ ++ ~R~ SOLVED_JOURNAL ~J~ EXIT END",
       "IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~R~ JOURNAL ~J~ FLAGS 256 EXIT END"},
      {"IF ~~ s SAY ~A~ ++ ~R~ UNSOLVED_JOURNAL ~J~ EXIT END",
       "IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~R~ JOURNAL ~J~ FLAGS 64 EXIT END"},
      {"IF ~~ s SAY ~A~ + ~True()~ + ~R~ FLAGS 32 SOLVED_JOURNAL ~J~ EXTERN SAMGUARD 1 END",
       "IF ~~ s SAY ~A~ IF ~True()~ THEN REPLY ~R~ JOURNAL ~J~ FLAGS 288 EXTERN SAMGUARD 1 END"},
      // A chain line's condition without THEN.
      {"CHAIN C7 a ~x~ == SAMFRND IF ~InParty(Myself)~ ~y~ EXIT",
       "CHAIN C7 a ~x~ == SAMFRND IF ~InParty(Myself)~ THEN ~y~ EXIT"},
      // BRANCH: its lines are spoken when its trigger holds.
      {"CHAIN C8 a ~x~ BRANCH ~Global(\"b\",\"GLOBAL\",1)~ BEGIN == C8 ~y~ = ~z~ END == C8 ~w~ "
       "EXIT",
       "CHAIN C8 a ~x~ == C8 IF ~Global(\"b\",\"GLOBAL\",1)~ THEN ~y~ = ~z~ == C8 ~w~ EXIT"},
      {"CHAIN C9 a ~x~ BRANCH ~Global(\"b\",\"GLOBAL\",1)~ BEGIN == C9 IF ~True()~ ~y~ END EXIT",
       "CHAIN C9 a ~x~ == C9 IF ~Global(\"b\",\"GLOBAL\",1)\r\nTrue()~ THEN ~y~ EXIT"},
      // A chain that ends in transitions: they are the last line's, after its own action.
      {"CHAIN C10 a ~x~ == C10 ~y~ DO ~SetGlobal(\"t\",\"GLOBAL\",1)~ END ++ ~r~ EXIT "
       "+ ~True()~ + ~q~ DO ~SetGlobal(\"u\",\"GLOBAL\",1)~ + a COPY_TRANS SAMGUARD 2",
       "APPEND C10 IF ~~ a SAY ~x~ IF ~~ THEN GOTO b END IF ~~ b SAY ~y~ "
       "IF ~~ THEN REPLY ~r~ DO ~SetGlobal(\"t\",\"GLOBAL\",1)~ EXIT "
       "IF ~True()~ THEN REPLY ~q~ DO "
       "~SetGlobal(\"t\",\"GLOBAL\",1)\nSetGlobal(\"u\",\"GLOBAL\",1)~ "
       "GOTO a "
       "IF ~~ THEN DO ~SetGlobal(\"t\",\"GLOBAL\",1)~ EXTERN SAMMERCH 2 END END"},
      // Names that start with "_".
      {"IF ~~ s SAY ~A~ ++ ~R~ EXTERN _C11B t END",
       "IF ~~ s SAY ~A~ IF ~~ THEN REPLY ~R~ EXTERN _C11B t END"},
  };
  std::string short_file, long_file;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string name = i == 11 ? "_C11" : "C" + std::to_string(i);
    names.push_back(name);
    std::string begin = "BEGIN ~" + name + "~\n";
    short_file += begin + cases[i].short_form + "\n";
    long_file += begin + cases[i].long_form + "\n";
  }
  // The target of the "_" case.
  short_file += "BEGIN ~_C11B~ IF ~~ t SAY ~T~ IF ~~ EXIT END\n";
  long_file += "BEGIN ~_C11B~ IF ~~ t SAY ~T~ IF ~~ EXIT END\n";
  names.insert(names.end(), {"_C11B", "SAMFRND"});

  temp_dir a, b;
  sample::write_file(a / "forms.d", short_file);
  sample::write_file(b / "forms.d", long_file);
  auto ra = compile(a, {"forms.d"});
  auto rb = compile(b, {"forms.d"});
  ASSERT_EQ(ra.out.find("ERROR"), std::string::npos) << ra.out;
  ASSERT_EQ(rb.out.find("ERROR"), std::string::npos) << rb.out;
  for (const std::string& n : names) {
    std::string bytes = read_text(a / ("out/" + n + ".DLG"));
    EXPECT_FALSE(bytes.empty()) << n;
    EXPECT_EQ(bytes, read_text(b / ("out/" + n + ".DLG"))) << n;
  }
  EXPECT_EQ(sample::read_file(a / "out.tlk"), sample::read_file(b / "out.tlk"));
}

// The three D files of tests/data/d compiled together as one mod component would be: the
// later syntax throughout, and the edits of the game's dialogues they make.
TEST_F(DLaterSyntax, FilesAsModsWriteThem) {
  temp_dir run_dir;
  std::vector<std::string> args;
  for (const char* n : {"bimoen", "banter", "patches"}) {
    args.push_back(fixtures + n + ".tra");
    args.push_back(fixtures + n + ".d");
  }
  auto r = compile(run_dir, args);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  ASSERT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  // One file per dialogue, whatever letter case the D files wrote its name in.
  std::vector<std::string> files =
      platform::list_directory(run_dir / "out").value_or(std::vector<std::string>{});
  std::erase_if(files, [](const std::string& f) { return f == "." || f == ".."; });
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"SAMFRND.DLG", "SAMGUARD.DLG", "SAMMERCH.DLG",
                                             "_BBIMOEN.DLG", "_BIMOEN.DLG"}));
  for (const char* n : {"_BIMOEN", "_BBIMOEN", "SAMMERCH", "SAMGUARD", "SAMFRND"})
    EXPECT_TRUE(platform::exists(run_dir / ("out/" + std::string(n) + ".DLG"))) << n;

  compiled bim(run_dir, "_BIMOEN"), ban(run_dir, "_BBIMOEN"), merch(run_dir, "SAMMERCH"),
      guard(run_dir, "SAMGUARD"), frnd(run_dir, "SAMFRND");

  // Short transitions, + label targets, the journal forms, and @N inside a DO text.
  std::int64_t hello =
      bim.find("Oh! A traveller. You look like someone who could use a friend with quick fingers.");
  std::int64_t who = bim.find("Bimoen. I sell maps, mostly wrong ones.");
  std::int64_t road = bim.find("The guard says it is orders. Orders from whom, I wonder?");
  std::int64_t back = bim.find("You came back for me!");
  auto at = [](std::int64_t state) { return "_BIMOEN." + std::to_string(state); };
  EXPECT_EQ(bim.transitions(hello),
            "[\"Who are you?\" >" + at(who) +
                "][?Global(\"sam_road\",\"GLOBAL\",1) \"The road north is closed. Do you know "
                "why?\" !SetGlobal(\"bim_road\",\"GLOBAL\",1) >" +
                at(road) + "][\"Not now.\" !DisplayStringHead(Myself," + bim.number("*sigh*") +
                ") EXIT]");
  EXPECT_EQ(bim.transitions(road),
            "[\"Let us find out.\" j\"The Closed Road\n\nBimoen thinks the guard is hiding "
            "something. We will find out together.\" f256 >" +
                at(who) +
                "][?!Global(\"bim_road\",\"GLOBAL\",2) \"I will look into it myself.\" "
                "j\"The Closed Road\n\nBimoen would not say more. Perhaps the guard knows.\" f64 "
                "EXIT]");

  // INTERJECT_COPY_TRANS: the copied transitions do the line's action, with its @N.
  std::int64_t orders = bim.find("Orders, he says. Orders to look the other way, more like.");
  std::string hmph = "!DisplayStringHead(\"_Bimoen\"," + bim.number("Hmph.") + ") ";
  EXPECT_EQ(bim.transitions(orders), "[\"Why is the road closed?\" " + hmph +
                                         ">SAMGUARD.2][?!Global(\"sam_road\",\"GLOBAL\",1) "
                                         "\"Farewell.\" " +
                                         hmph + "EXIT]");
  EXPECT_TRUE(merch.transitions(0).ends_with(
      "[?InParty(\"_Bimoen\") \"Bimoen, what do you make of him?\" >" + at(back) + "]"))
      << merch.transitions(0);

  // Banter: BRANCH, conditions without THEN, two identical lines, each said.
  std::int64_t bear = ban.find("Like a bear with a cold.");
  std::int64_t dots = ban.find("...");
  EXPECT_EQ(
      ban.transitions(bear),
      "[>_BBIMOEN." + std::to_string(dots) + "][?Gender(Player1,MALE) >SAMFRND." +
          std::to_string(frnd.find("My lord, tell her I do not snore.")) +
          "][?Gender(Player1,FEMALE) >SAMFRND." +
          std::to_string(frnd.find("My lady, tell her I do not snore.")) +
          "][?Global(\"sam_road\",\"GLOBAL\",1) >_BBIMOEN." +
          std::to_string(ban.find("That was one time!")) +
          "][?Global(\"sam_road\",\"GLOBAL\",1) >SAMFRND." +
          std::to_string(frnd.find("At least I do not count the guard's coins when he sleeps.")) +
          "]");
  EXPECT_EQ(ban.transitions(dots), "[>_BBIMOEN." + std::to_string(dots + 1) + "]");
  EXPECT_EQ(ban.text(ban.d.states[static_cast<std::size_t>(dots + 1)].say), "...");

  // A chain ending in transitions, one of them a COPY_TRANS of the merchant's state 2 as it
  // was before the run (the ADD_TRANS_ACTION of patches.d comes later).
  EXPECT_EQ(merch.transitions(merch.find("The price is always right at my stall.")),
            "[\"We are leaving.\" !SetGlobal(\"bim_shop\",\"GLOBAL\",2) EXIT]"
            "[?PartyGoldGT(99) \"Here are a hundred gold. Show us the good stock.\" "
            "!SetGlobal(\"bim_shop\",\"GLOBAL\",2)\r\nTakePartyGold(100) >SAMMERCH.0]"
            "[\"Show me your wares.\" >SAMMERCH.0]");

  // The transition edits, the _REGEXP replacement and the names in three letter cases.
  EXPECT_EQ(merch.transitions(2),
            "[\"Show me your wares.\" !SetGlobal(\"bim_saw_store\",\"GLOBAL\",1) >SAMMERCH.0]");
  EXPECT_TRUE(merch.transitions(0).starts_with(
      "[\"Show me your wares.\" !StartStore(\"BIMSTORE\",LastTalkedToBy(Myself))\r\n"
      "SetGlobal(\"bim_saw_store\",\"GLOBAL\",1) EXIT][\"Any news from the road?\" >SAMMERCH.1]"))
      << merch.transitions(0);
  EXPECT_TRUE(guard.transitions(1).starts_with(
      "[?!Global(\"sam_alarm\",\"GLOBAL\",1) \"Why is the road closed?\" "
      "!SetGlobal(\"bim_asked\",\"GLOBAL\",1) >SAMGUARD.2][?!Global(\"sam_road_open\","
      "\"GLOBAL\",1) \"Farewell.\" EXIT]"))
      << guard.transitions(1);
  EXPECT_EQ(guard.text(guard.d.states[2].say), "Orders are orders. The north road stays closed.");
  EXPECT_EQ(guard.d.states[0].trigger_weight, 0);  // its weight 0 comes first
  EXPECT_EQ(guard.d.states.size(), 4u);
  EXPECT_EQ(frnd.transitions(0),
            "[?NumInPartyLT(6) \"Yes, let us go.\" !JoinParty() EXIT]"
            "[\"Wait here for me.\" !SetGlobal(\"sam_wait\",\"GLOBAL\",1)\r\n"
            "MoveToPoint([200.300]) EXIT]");
}

// A translation reference in a script text is the string's number in the dialogue; one
// without a translation fails the file, and nothing is written.
TEST_F(DLaterSyntax, TranslationsInScriptTexts) {
  temp_dir run_dir;
  sample::write_file(run_dir / "t.tra", "@5 = ~Well met.~\n");
  sample::write_file(run_dir / "t.d",
                     "BEGIN ~T1~ IF ~~ s SAY ~Hi~ IF ~~ DO \"DisplayStringHead(Myself,@5) "
                     "DisplayString(Myself,~Bye.~)\" EXIT END\n");
  auto r = compile(run_dir, {"t.tra", "t.d"});
  ASSERT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  compiled t(run_dir, "T1");
  ASSERT_EQ(t.d.states.size(), 1u);
  EXPECT_EQ(*t.d.states[0].transitions[0].action,
            "DisplayStringHead(Myself," + t.number("Well met.") + ")\r\nDisplayString(Myself," +
                t.number("Bye.") + ")");

  temp_dir bad;
  sample::write_file(bad / "t.d",
                     "BEGIN ~T2~ IF ~~ s SAY ~Hi~ IF ~~ DO ~DisplayStringHead(Myself,@77)~ EXIT "
                     "END\n");
  auto failed = compile(bad, {"t.d"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.out.find("ERROR: No translation provided for @77\n"), std::string::npos)
      << failed.out;
  EXPECT_FALSE(platform::exists(bad / "out/T2.DLG"));
}

// A dialogue name that is not a plain resource name is refused where it is written, and
// no file is written anywhere.
TEST_F(DLaterSyntax, NamesThatAreNotPlainWriteNothing) {
  for (const char* source : {"BEGIN ~../EVIL~ IF ~~ s SAY ~x~ IF ~~ EXIT END\n",
                             "BEGIN ~OK~ IF ~~ s SAY ~x~ IF ~~ EXIT END\n"
                             "APPEND ~a/../../EVIL~ IF ~~ t SAY ~y~ IF ~~ EXIT END END\n",
                             "BEGIN ~OK~ IF ~~ s SAY ~x~ IF ~~ EXIT END\n"
                             "CHAIN OK c ~a~ == ~..\\EVIL~ ~b~ EXIT\n"}) {
    temp_dir run_dir;
    platform::make_directory(run_dir / "sub");
    sample::write_file(run_dir / "sub/evil.d", source);
    platform::make_directory(run_dir / "sub/out");
    auto r = driver_test::run_program(
        run_dir, {{"--game", dir_->path + "/game", "--out", "sub/out", "sub/evil.d"}, "", "xterm"});
    EXPECT_NE(r.out.find("is not a plain dialogue name\n"), std::string::npos) << r.out;
    std::vector<std::string> written =
        platform::list_directory(run_dir / "sub/out").value_or(std::vector<std::string>{});
    for (const std::string& f : written)
      EXPECT_FALSE(util::upper(f).ends_with(".DLG")) << f << " for " << source;
    EXPECT_FALSE(platform::exists(run_dir / "EVIL.DLG")) << source;
    EXPECT_FALSE(platform::exists(run_dir / "sub/EVIL.DLG")) << source;
    EXPECT_FALSE(platform::exists(run_dir / "sub/out/OK.DLG")) << source;
  }
}

}  // namespace
}  // namespace orvan
