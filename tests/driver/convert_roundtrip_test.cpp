// Converted D source does what the original does: a D file traified and compiled with its
// TRA file, or forceified and compiled, gives the DLG file and the string table of the
// original D file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "driver/support.hpp"
#include "sample_game/sample_game.hpp"

namespace orvan::driver_test {
namespace {

// Every text form the text rule reads: sounds, male and female forms, a text in double
// quotes holding a tilde, a text said twice, a strref, and the variable names in triggers
// and actions that stay as they are.
const std::string d_source =
    "BEGIN ~TRTEST~\n"
    "IF ~Global(\"met\",\"LOCALS\",0)~ THEN BEGIN first\n"
    "  SAY ~Well met, stranger.~ [TRT01]\n"
    "  IF ~~ THEN REPLY ~Hello!~ DO ~SetGlobal(\"met\",\"LOCALS\",1)~ GOTO second\n"
    "  IF ~~ THEN REPLY \"A ~strange~ place.\" JOURNAL ~The inn~ EXIT\n"
    "  IF ~~ THEN REPLY #1 EXIT\n"
    "END\n"
    "IF ~~ THEN BEGIN second // a comment with ~Hello!~ in it\n"
    "  SAY ~He waves.~ [TRT02] ~She waves.~ [TRT03]\n"
    "  IF ~~ THEN REPLY ~Hello!~ EXIT\n"
    "END\n";

class ConvertRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::game_desc g = sample::bundled_game();
    strings_ = static_cast<int>(g.dialog.size());
    sample::write_game(g, dir_ / "game");
    sample::write_file(dir_ / "orig.d", d_source);
  }
  run_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--game", "game"});
    return run_program(dir_, {std::move(args), "", "xterm"});
  }
  // Compiles into the directory `out`, with the string table written there.
  void compile(const std::string& out, std::vector<std::string> files) {
    platform::make_directory(dir_ / out);
    std::vector<std::string> args = {"--out", out, "--tlkout", out + "/dialog.tlk"};
    args.insert(args.end(), files.begin(), files.end());
    run_result r = run(args);
    ASSERT_TRUE(platform::exists(dir_ / (out + "/TRTEST.DLG"))) << r.out;
  }
  // The number of the first new string.
  std::string first_new(int k = 0) const { return std::to_string(strings_ + k); }
  temp_dir dir_;
  int strings_ = 0;
};

TEST_F(ConvertRoundTrip, TraifiedSourceCompilesToTheSameDialogue) {
  compile("a", {"orig.d"});
  run_result r = run({"--traify", "orig.d", "--traify#", "10", "--dout", "tr.d"});
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  std::string traified = read_text(dir_ / "tr.d");
  std::string tra = read_text(dir_ / "tr.TRA");
  EXPECT_EQ(traified.find("Well met"), std::string::npos) << traified;
  EXPECT_NE(traified.find("SAY @10 \n"), std::string::npos) << traified;
  EXPECT_NE(traified.find("REPLY #1 EXIT"), std::string::npos) << traified;
  EXPECT_EQ(tra,
            "@10   = ~Well met, stranger.~ [TRT01]\n"
            "@11   = ~Hello!~\n"
            "@12   = \"A ~strange~ place.\"\n"
            "@13   = ~The inn~\n"
            "@14   = ~He waves.~ [TRT02] ~She waves.~ [TRT03]\n");
  compile("b", {"tr.TRA", "tr.d"});
  EXPECT_EQ(read_text(dir_ / "b/TRTEST.DLG"), read_text(dir_ / "a/TRTEST.DLG"));
  EXPECT_EQ(read_text(dir_ / "b/dialog.tlk"), read_text(dir_ / "a/dialog.tlk"));
  // The original's strings were new to the game.
  EXPECT_NE(read_text(dir_ / "a/dialog.tlk"), read_text(dir_ / "game/DIALOG.TLK"));
}

// The later D syntax has its texts collected like the others: short transitions, the
// journal forms, BRANCH, the transitions that end a chain, and ALTER_TRANS's texts.
TEST_F(ConvertRoundTrip, TraifiedLaterSyntaxCompilesToTheSameDialogue) {
  sample::write_file(
      dir_ / "orig.d",
      "BEGIN ~TRTEST~\n"
      "IF ~~ THEN BEGIN first\n"
      "  SAY ~Well met.~\n"
      "  ++ ~Hello!~ + first\n"
      "  + ~True()~ + ~Bye.~ SOLVED_JOURNAL ~Done~ EXIT\n"
      "END\n"
      "CHAIN TRTEST talk ~Line.~\n"
      "  BRANCH ~True()~ BEGIN == TRTEST ~Branch line.~ END\n"
      "END\n"
      "  ++ ~Ok.~ UNSOLVED_JOURNAL ~Open~ EXIT\n"
      "ALTER_TRANS TRTEST BEGIN first END BEGIN 1 END BEGIN REPLY ~Farewell.~ END\n");
  compile("a", {"orig.d"});
  run_result r = run({"--traify", "orig.d", "--dout", "tr.d"});
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  std::string traified = read_text(dir_ / "tr.d");
  EXPECT_EQ(traified.find('~', traified.find("SAY")), traified.find("~True()~")) << traified;
  EXPECT_EQ(read_text(dir_ / "tr.TRA"),
            "@0    = ~Well met.~\n@1    = ~Hello!~\n@2    = ~Bye.~\n@3    = ~Done~\n"
            "@4    = ~Line.~\n@5    = ~Branch line.~\n@6    = ~Ok.~\n@7    = ~Open~\n"
            "@8    = ~Farewell.~\n");
  compile("b", {"tr.TRA", "tr.d"});
  // Translations are resolved as they are read and texts once the dialogue is built, so the
  // new strings are numbered in another order: the dialogues are compared as their text.
  for (const char* out : {"a", "b"}) {
    run_result shown = run({"--tlkin", std::string(out) + "/dialog.tlk", "--search", out, "--text",
                            "--nocom", "--out", out, "TRTEST.DLG"});
    EXPECT_EQ(shown.out.find("ERROR"), std::string::npos) << shown.out;
  }
  std::string shown = read_text_output(dir_ / "a/TRTEST.D");
  EXPECT_NE(shown.find("IF ~~ THEN REPLY ~Ok.~ UNSOLVED_JOURNAL ~Open~ EXIT"), std::string::npos)
      << shown;
  EXPECT_EQ(read_text_output(dir_ / "b/TRTEST.D"), shown);
}

TEST_F(ConvertRoundTrip, ForceifiedSourceCompilesToTheSameDialogue) {
  // The strings exist once the original has been compiled into the game's table.
  compile("a", {"orig.d"});
  sample::write_file(dir_ / "game/DIALOG.TLK", sample::read_file(dir_ / "a/dialog.tlk"));
  run_result r = run({"--forceify", "orig.d", "--dout", "forced.d"});
  std::string forced = read_text(dir_ / "forced.d");
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_NE(forced.find("SAY !" + first_new() + " ~Well met, stranger.~ [TRT01]\n"),
            std::string::npos)
      << forced;
  EXPECT_NE(forced.find("REPLY !" + first_new(2) + " \"A ~strange~ place.\" JOURNAL !" +
                        first_new(3) + " ~The inn~"),
            std::string::npos)
      << forced;
  compile("b", {"forced.d"});
  compile("c", {"orig.d"});
  EXPECT_EQ(read_text(dir_ / "b/TRTEST.DLG"), read_text(dir_ / "c/TRTEST.DLG"));
}

}  // namespace
}  // namespace orvan::driver_test

namespace orvan::driver_test {
namespace {

// A TP2 file traified installs as the original does once its TRA file is its language.
TEST(ConvertRoundTripTp2, TraifiedScriptInstallsAsTheOriginal) {
  const std::string original =
      "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n"
      "BEGIN ~My Items~\n"
      "  COPY ~mymod/new.itm~ ~override/new.itm~ SAY NAME1 ~Brand new~ SAY NAME2 ~Other~ [SND1]\n"
      "  PRINT ~Brand new~\n";
  std::map<std::string, std::string> results[2];
  for (int traified = 0; traified < 2; ++traified) {
    temp_dir dir;
    sample::game_desc g;
    g.dialog = {sample::text("zero")};
    g.dialog_name = "dialog.tlk";
    sample::write_game(g, dir.path);
    sample::make_directories(dir / "mymod/backup");
    sample::write_file(dir / "mymod/new.itm", "ITM V1  " + std::string(0x72, '\0'));
    sample::write_file(dir / "mymod.tp2", original);
    std::string tp2 = "mymod.tp2";
    if (traified) {
      run_result r = run_program(
          dir, {{"--nogame", "--traify", "mymod.tp2", "--dout", "mymod/tr.tp2"}, "", "xterm"});
      EXPECT_EQ(read_text(dir / "mymod/tr.TRA"),
                "@0    = ~My Items~\n@1    = ~Brand new~\n@2    = ~Other~ [SND1]\n")
          << r.out;
      std::string text = read_text(dir / "mymod/tr.tp2");
      EXPECT_EQ(text,
                "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n"
                "BEGIN @0\n"
                "  COPY ~mymod/new.itm~ ~override/new.itm~ SAY NAME1 @1 SAY NAME2 @2 \n"
                "  PRINT @1\n");
      text.insert(text.find('\n') + 1, "LANGUAGE ~English~ ~en~ ~mymod/tr.TRA~\n");
      sample::write_file(dir / "tr.tp2", text);
      tp2 = "tr.tp2";
    }
    run_result r = run_program(dir, {{"--yes", tp2, "--tlkout", "dialog.tlk"}, "", "xterm"});
    EXPECT_NE(r.out.find("\nBrand new\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [My Items]"), std::string::npos) << r.out;
    results[traified] = {{"dialog.tlk", read_text(dir / "dialog.tlk")},
                         {"new.itm", read_text(dir / "override/new.itm")}};
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(util::read_int(results[0]["new.itm"], 8), 1);
}

}  // namespace
}  // namespace orvan::driver_test
