// The CD directories learnt from the INI files of a game directory: the pieces of every CD
// line, most recently found first, each once, in one pass over each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/regexp.hpp"
#include "game/load.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace orvan::load {
namespace {

// The pieces as the pattern search finds them, restarting one character after each match
// and keeping every match, then read backwards with each piece kept where it first stands.
std::vector<std::string> by_pattern(const std::string& text) {
  regexp::regex cd_line = regexp::compile("CD[0-9]+.*=\\([^\r\n]*\\)");
  regexp::regex semicolon = regexp::compile(";");
  std::vector<std::string> all;
  std::size_t from = 0;
  while (auto m = regexp::search(cd_line, text, from)) {
    for (const auto& piece : regexp::split(semicolon, m->group(text, 1)))
      if (!piece.empty()) all.insert(all.begin(), piece);
    from = m->start() + 1;
  }
  std::vector<std::string> once;
  std::unordered_set<std::string> seen;
  for (const auto& p : all)
    if (seen.insert(p).second) once.push_back(p);
  return once;
}

std::vector<std::string> cd_paths_of(const std::string& text) {
  sample::temp_dir dir;
  sample::write_file(dir / "baldur.ini", text);
  orvan::run rs;
  return find_cd_paths(rs, dir.path);
}

TEST(CdPaths, TheSameDirectoriesAsThePatternSearchEachOnce) {
  const std::vector<std::string> inis = {
      // The shape real files have: an alias section, six CD lines, several paths a line.
      "[Alias]\r\nHD0:=C:\\Games\\BGII\\\r\nCD1:=C:\\Games\\BGII\\CD1\\;D:\\CD1\\\r\n"
      "CD2:=C:\\Games\\BGII\\CD2\\;D:\\CD2\\;\r\nCD3:=D:\\CD3\\\r\nCD4:=D:\\\r\n"
      "CD5:=D:\\\r\nCD6:=C:\\Games\\BGII\\CD6\\\r\n[Program Options]\r\nVolume=100\r\n",
      "CD1=CD2=x;y\n",             // two starts on one line take the same rest
      "CD12 := a;;b;\nCD3=b;a\n",  // found again: the latest discovery counts
      "CDx=no\nxCD1 = yes\na=CD1\n",
      "CD1\r=z\r\nCD1=\n;CD2==;q\r\n",
      "CD1=tail without line end",
  };
  for (const auto& ini : inis) EXPECT_EQ(cd_paths_of(ini), by_pattern(ini)) << ini;
  EXPECT_EQ(cd_paths_of("CD1=a;b\nCD2=b\n"), (std::vector<std::string>{"b", "a"}));
}

TEST(CdPaths, AFileOfManyStartsGivesEachPieceOnce) {
  // 20,000 starts before one "=" would each take the rest of the line: 20,000 x 200 pieces.
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "CD1";
  line += "=";
  for (int i = 0; i < 200; ++i) line += "P" + std::to_string(i % 50) + ";";
  std::string text = line + "\n" + line + "\r\n";
  std::vector<std::string> cds = cd_paths_of(text);
  ASSERT_EQ(cds.size(), 50u);
  EXPECT_EQ(cds.front(), "P49");
  EXPECT_EQ(cds.back(), "P0");
}

}  // namespace
}  // namespace orvan::load
