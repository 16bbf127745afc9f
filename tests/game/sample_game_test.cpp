// The sample-game builder: what it writes must read back through the program's own KEY,
// BIFF and TLK readers, in the letter case the description chose.
#include <gtest/gtest.h>

#include <map>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "common/xor.hpp"
#include "game/biff.hpp"
#include "game/key.hpp"
#include "game/sample_support.hpp"
#include "game/tlk.hpp"
#include "support/system.hpp"

namespace orvan {
namespace {

using testing_support::console_of;

// Every resource of the description, read back: archive members through the KEY and
// their archive, override files from the override directory.
void expect_readable(const sample::game_desc& g, const std::string& dir) {
  // The run, the copies and the cache of archives live for the whole call, so the resources of one
  // game share them. The failure messages below name the resource, since one loop checks them all.
  orvan::run rs;
  biff::temp_copies copies;
  key::key_index key;
  // load_key prints while it reads; console_of swallows that text, and its return value is the
  // console output, so the index has to leave through the captured variable.
  console_of([&] { key = key::load_key(rs, "key", sample::read_file(dir + "/" + g.key_name)); });
  // Keyed by the path that the KEY yields, so an archive is loaded for its first member and reused
  // for the later ones.
  std::map<std::string, biff::biff_archive> archives;
  for (const auto& r : g.resources) {
    if (std::holds_alternative<sample::in_override>(r.where)) {
      EXPECT_EQ(sample::read_file(dir + "/" + g.override_dir + "/" + r.name + "." + r.ext),
                r.bytes);
      continue;
    }
    // Entries that are only listed in the KEY, or placed nowhere, have no bytes on disk to
    // compare.
    if (!std::holds_alternative<sample::in_archive>(r.where)) continue;
    key::location at = key::locate_resource(rs, key, r.name, r.ext);
    auto it = archives.find(at.biff_path);
    if (it == archives.end())
      console_of([&] {
        it = archives.emplace(at.biff_path, biff::load_biff(rs, dir + "/" + at.biff_path, copies))
                 .first;
      });
    // The extension is raised to upper case first because a description may spell it either way.
    // Tilesets are numbered from 1 in the location but from 0 in the archive: the TILES resource
    // further down is located as 1 and extracted as 0. Other members use file_index unchanged.
    std::string bytes = util::upper(r.ext) == "TIS"
                            ? biff::extract_tileset(rs, it->second, at.tileset_index - 1)
                            : biff::extract_file(rs, it->second, at.file_index);
    EXPECT_EQ(bytes, r.bytes) << r.name << "." << r.ext;
  }
}

TEST(SampleGame, BundledGameReadsBack) {
  orvan::run rs;
  sample::game_desc g = sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids");
  sample::temp_dir dir;
  auto written = sample::write_game(g, dir.path);
  // The order counts as well as the names: archives first, then the KEY, the override files and
  // the dialog table.
  EXPECT_EQ(written,
            (std::vector<std::string>{"data/Default.bif", "data/Sounds.bif", "data/AREA000A.BIF",
                                      "CHITIN.KEY", "override/XPLEVEL.2DA", "override/MXSPLBRD.2DA",
                                      "override/PORTRAIT.BMP", "DIALOG.TLK"}));
  expect_readable(g, dir.path);

  std::size_t ids = 0;
  for (const auto& r : g.resources) ids += r.ext == "IDS" ? 1 : 0;
  // This count is exact, so an IDS table gained or lost fails the test; the two below are lower
  // bounds, which leave the description room to grow.
  EXPECT_EQ(ids, 49u);
  EXPECT_GE(g.resources.size(), 200u);
  EXPECT_GE(g.dialog.size(), 200u);
  // The enciphered override table deciphers to a table.
  std::string enciphered = sample::read_file(dir / "override/MXSPLBRD.2DA");
  // Asserted rather than expected, as deciphering a plain table would tell nothing more.
  ASSERT_TRUE(xor_cipher::is_enciphered(enciphered));
  EXPECT_EQ(xor_cipher::decipher(enciphered).substr(0, 8), "2DA V1.0");
  tlk::tlk_table dialog;
  console_of([&] { dialog = tlk::load_tlk(rs, "d", sample::read_file(dir / "DIALOG.TLK")); });
  EXPECT_EQ(dialog, g.dialog);
  // The same description gives the same bytes every time.
  sample::temp_dir again;
  // The description is built anew here too, so that a difference arising in bundled_game shows as
  // well as one in write_game.
  sample::write_game(sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids"), again.path);
  for (const auto& rel : written)
    EXPECT_EQ(sample::read_file(dir / rel), sample::read_file(again / rel)) << rel;
}

// The command beside the program in the build directory, as a user runs it.
TEST(SampleGame, CommandWritesTheBundledGame) {
  std::string program = ORVAN_BINARY;
  // Keeps everything up to the last slash: "build/orvan" gives "build/". Without a slash
  // find_last_of returns npos, npos + 1 wraps to 0, and the prefix is empty.
  std::string command = program.substr(0, program.find_last_of('/') + 1) +
                        (platform::windows ? "make_sample_game.exe" : "make_sample_game");
  ASSERT_TRUE(platform::exists(command)) << command;
  sample::temp_dir dir;
  // The space checks that the directory reaches the command as a single argument.
  std::string game = dir / "My Game";
  std::string out = dir / "out.txt";
  // Both streams into one file.
  auto run = [&](std::vector<std::string> args) {
    // The request names two files, out and out.err, and their contents are joined in that order. A
    // message therefore compares equal whichever stream carried it, as long as the other stays
    // empty.
    platform::process_request p{command, std::move(args), "", {}, "", out, out + ".err"};
    int status = platform::run_process(p);
    std::string text = sample::read_file(out) + sample::read_file(out + ".err");
    return std::make_pair(status,
                          platform::windows ? testing_support::text_read_back(text, out) : text);
  };
  auto [status, printed] = run({game, ORVAN_FIXTURES_DIR "/bg2-ids"});
  EXPECT_EQ(status, 0);
  sample::game_desc g = sample::bundled_game(ORVAN_FIXTURES_DIR "/bg2-ids");
  // The 8 files are the ones BundledGameReadsBack lists: three archives, the KEY, three override
  // files and the dialog table.
  EXPECT_EQ(printed, util::format("[%s] sample game written: 8 files, %zu resources, %zu strings\n",
                                  game.c_str(), g.resources.size(), g.dialog.size()));
  // The same game written in this process serves as the reference for what the command left on
  // disk.
  sample::temp_dir expected;
  for (const auto& rel : sample::write_game(g, expected.path))
    EXPECT_EQ(sample::read_file(game + "/" + rel), sample::read_file(expected / rel)) << rel;

  // Status 2 stands for wrong usage and 1 for a failure while working. The usage text repeats the
  // command's path as it was started, hence the concatenation.
  EXPECT_EQ(run({}), std::make_pair(2, "usage: " + command + " DIR [IDS_DIR]\n"));
  EXPECT_EQ(run({game, dir / "no-ids"}),
            std::make_pair(1, "\nERROR: sample game: cannot list the IDS tables in [" +
                                  (dir / "no-ids") + "]\n"));
}

TEST(SampleGame, DescriptionChoosesLetterCaseAndPlacement) {
  orvan::run rs;
  sample::game_desc g;
  g.key_name = "chitin.key";
  g.dialog_name = "dialog.tlk";
  g.dialogf_name = "DialogF.Tlk";
  g.override_dir = "Override";
  // stored_name is what the KEY records, with backslashes; disk_path, where given, decides the
  // spelling on disk. Without it the stored name is used with slashes, as in data/Packed.bif.
  g.archives = {{.stored_name = "data\\Items.bif", .disk_path = "DATA/ITEMS.BIF"},
                {.stored_name = "data\\Packed.bif", .compressed = true, .block_size = 100},
                {.stored_name = "cd2\\Missing.bif", .on_disk = false}};
  std::string big(1000, 'x');
  // The cast keeps the low 8 bits, so i = 37 gives 259 - 256 = 3. As 7 is odd, the values repeat
  // only after 256 bytes, and neighbouring blocks of 100 differ; swapped or lost blocks would
  // show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // The order matters at the end of the test, where the last three entries are popped and only the
  // archived ones may remain. SWORD occurs twice on purpose, once archived and once in override,
  // with different bytes.
  g.resources = {
      {.name = "SWORD",
       .ext = "itm",
       .bytes = "sword",
       .where = sample::in_archive{"data\\Items.bif"}},
      {.name = "BIG", .ext = "ITM", .bytes = big, .where = sample::in_archive{"data\\Packed.bif"}},
      {.name = "TILES",
       .ext = "TIS",
       .bytes = std::string(12, 't'),
       .where = sample::in_archive{"data\\Packed.bif"},
       .tile_size = 4},
      {.name = "SWORD", .ext = "ITM", .bytes = "better sword"},  // in override by default
      {.name = "GHOST", .ext = "ITM", .where = sample::listed_only{"cd2\\Missing.bif", 3, 0}},
      {.name = "NOPE", .ext = "ITM", .bytes = "never written", .where = sample::nowhere{}},
  };
  g.dialog = {sample::text("male")};
  g.dialogf = tlk::tlk_table{sample::text("female")};
  g.raw_files = {{"baldur.ini", "[Alias]\nCD2:=cd2\n"}};
  std::vector<std::string> edited;
  // The hook sees each file before it is written and may change its bytes. The 7 bytes added here
  // must also show in the length that the KEY records.
  g.edit = [&](const std::string& path, std::string& bytes) {
    edited.push_back(path);
    if (path == "DATA/ITEMS.BIF") bytes += "trailer";
  };

  sample::temp_dir dir;
  auto written = sample::write_game(g, dir.path);
  EXPECT_EQ(written, (std::vector<std::string>{"DATA/ITEMS.BIF", "data/Packed.bif", "chitin.key",
                                               "Override/SWORD.ITM", "dialog.tlk", "DialogF.Tlk",
                                               "baldur.ini"}));
  // The hook ran once for each written file, in the order of writing.
  EXPECT_EQ(edited, written);
  // The exact spellings exist on disk; other spellings resolve to them.
  auto names = platform::list_directory(dir.path);
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".", "..", "DATA", "DialogF.Tlk", "Override",
                                              "baldur.ini", "chitin.key", "dialog.tlk"}));
  // "data/Packed.bif" went into the existing DATA directory, as the system finds files.
  auto data = platform::list_directory(dir / "DATA");
  ASSERT_TRUE(data);
  std::sort(data->begin(), data->end());
  EXPECT_EQ(*data, (std::vector<std::string>{".", "..", "ITEMS.BIF", "Packed.bif"}));
  EXPECT_EQ(sample::read_file(dir / "Override/SWORD.ITM"), "better sword");
  EXPECT_EQ(sample::read_file(dir / "baldur.ini"), "[Alias]\nCD2:=cd2\n");
  EXPECT_FALSE(platform::exists(dir / "data/Missing.bif"));
  // An archive that is not on disk does not even get its directory.
  EXPECT_FALSE(platform::exists(dir / "cd2"));

  key::key_index key;
  console_of([&] { key = key::load_key(rs, "k", sample::read_file(dir / "CHITIN.KEY")); });
  ASSERT_EQ(key.resources.size(), 4u);  // override and unplaced resources are not listed
  EXPECT_EQ(key.biffs[2].file_name, "cd2\\Missing.bif");
  // The recorded length is that of the edited archive: the encoded bytes plus the 7 of "trailer".
  EXPECT_EQ(key.biffs[0].length,
            static_cast<std::int64_t>(sample::archive_bytes(g, "data\\Items.bif").size() + 7));
  // The lookup ignores letter case and turns the stored backslash into a slash. It needs no
  // archive on disk: index 3 comes straight from the listing.
  key::location ghost = key::locate_resource(rs, key, "ghost", "itm");
  EXPECT_EQ(ghost.biff_path, "cd2/Missing.bif");
  EXPECT_EQ(ghost.file_index, 3);
  EXPECT_EQ(key::locate_resource(rs, key, "TILES", "TIS").tileset_index, 1);

  std::string packed = sample::read_file(dir / "data/Packed.bif");
  EXPECT_EQ(packed.substr(0, 8), "BIFCV1.0");
  EXPECT_EQ(util::read_int(packed, 8),
            static_cast<std::int32_t>(sample::archive_bytes(g, "data\\Packed.bif").size()));
  // Several blocks of at most 100 inflated bytes.
  int blocks = 0;
  // The signature and the total inflated size take 12 bytes. Each block then has its inflated
  // size, its stored size and the stored data, so the step is 8 plus the second number.
  for (std::size_t pos = 12; pos < packed.size(); ++blocks) {
    EXPECT_LE(util::read_int(packed, pos), 100);
    pos += 8 + static_cast<std::size_t>(util::read_int(packed, pos + 4));
  }
  // BIG alone has 1000 bytes and TILES adds 12, so blocks of at most 100 must number at least 11.
  EXPECT_GT(blocks, 10);

  // Drops NOPE, GHOST and the override SWORD. A plain member, a compressed one and a tileset
  // remain, and without the hook the archives are written as encoded.
  g.resources.pop_back();
  g.resources.pop_back();
  g.resources.pop_back();
  g.edit = nullptr;
  sample::temp_dir plain;
  sample::write_game(g, plain.path);
  expect_readable(g, plain.path);
}

TEST(SampleGame, UnknownArchiveIsAnError) {
  sample::game_desc g;
  // g.archives is empty, so the named archive cannot be found.
  g.resources = {{.name = "X", .ext = "ITM", .where = sample::in_archive{"data\\None.bif"}}};
  sample::temp_dir dir;
  EXPECT_THROW(sample::write_game(g, dir.path), failure);
}

// The links inside go with it, what they point to stays (a build directory links to the
// sources).
TEST(SampleGame, TempDirIsRemovedWithItsContents) {
  ORVAN_SKIP_ON_WINDOWS("symbolic links (ln -s)");
  sample::temp_dir outside;
  sample::write_file(outside / "kept/file.txt", "kept");
  std::string path;
  {
    // The inner scope ends the directory's life before the checks, which is why its path is copied
    // out first.
    sample::temp_dir dir;
    path = dir.path;
    sample::write_file(dir / "a/b/c.txt", "deep");
    EXPECT_EQ(sample::read_file(dir / "a/b/c.txt"), "deep");
    // A removal that followed this link would delete kept/file.txt, which the last check looks
    // for.
    ASSERT_EQ(platform::run_shell("ln -s " + platform::quote_for_shell(outside / "kept") + " " +
                                  platform::quote_for_shell(dir / "a/link")),
              0);
  }
  EXPECT_FALSE(platform::exists(path));
  EXPECT_EQ(sample::read_file(outside / "kept/file.txt"), "kept");
}

}  // namespace
}  // namespace orvan
