/*
 * Checks the helpers for loading files, splitting paths, writing with backups, coding bytes,
 * parsing integers, timing, substituting variables and deciphering. The file tests work in a
 * temporary working directory, so relative names such as "bak" and "override" belong to the test
 * that creates them. Most helpers under test take an orvan::run, through which a test can put its
 * own file system or clock in place of the real one. A backup test first starts a set with
 * set_backup_dir, then opens, writes and closes each file, ends the set, and only then reads the
 * list, the copies and the record back.
 */
#include "common/backups.hpp"
#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/arch.hpp"
#include "common/stats.hpp"
#include "common/var.hpp"
#include "common/xor.hpp"
#include "game/sample_support.hpp"
#include "support/system.hpp"

namespace fs = std::filesystem;

namespace orvan::util {
namespace {

using testing_support::console_of;

// The shared temporary working directory; a test's backup set ends with it. Files are
// written and read back with the standard library, independently of the code under test.
class InTempDir : public testing_support::InTempDir {
 protected:
  // A bare file name has an empty parent path, so "." stands in for it and create_directories gets
  // a directory that exists. The stream is a temporary that closes at the end of its statement, so
  // the bytes are in the file when this returns. Binary mode keeps line ends as given on every
  // platform.
  static void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so where absence matters the tests ask
  // fs::exists instead of comparing with "".
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// ---- file loading ----

using LoadFile = InTempDir;

TEST_F(LoadFile, EmptyFileWarnsAndGivesNoBytes) {
  orvan::run rs;
  write("empty.txt", "");
  std::string bytes;
  std::string out = console_of([&] { bytes = load_file(rs, "empty.txt"); });
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(out, "WARNING: [empty.txt] is a 0 byte file\n");
  // Loading goes on after the warning, so the log records the load as for any file.
  init_log(rs, "load.log");
  console_of([&] { bytes = load_file(rs, "empty.txt"); });
  // The log is closed before it is read back, so no line of it can still be waiting in a buffer.
  close_log(rs);
  std::string log = testing_support::read_text_file("load.log");
  EXPECT_NE(log.find("WARNING: [empty.txt] is a 0 byte file\n[empty.txt] loaded, 0 bytes\n"),
            std::string::npos)
      << log;
}

// The limit is inclusive: 16777211 bytes load, 16777212 do not. The refusal is run twice, once to
// see the failure's text and once to see what was printed before it.
TEST_F(LoadFile, LargestFileLoadsAndOneByteMoreIsRefused) {
  orvan::run rs;
  write("max.bin", std::string(max_file_size, 'x'));
  EXPECT_EQ(load_file(rs, "max.bin").size(), static_cast<std::size_t>(max_file_size));
  write("big.bin", std::string(max_file_size + 1, 'x'));
  std::string out;
  try {
    out = console_of([&] { load_file(rs, "big.bin"); });
    ADD_FAILURE() << "loaded";
  } catch (const failure& e) {
    EXPECT_STREQ(e.what(), "error loading big.bin");
  }
  EXPECT_EQ(out, "");  // output was swallowed by the failing capture; check again below
  // Here the failure is caught inside the captured function, so console_of returns normally and
  // hands over the text. In the first attempt the exception left console_of before the assignment
  // to out took place.
  std::string text = console_of([&] {
    try {
      load_file(rs, "big.bin");
    } catch (const failure&) {
    }
  });
  EXPECT_EQ(text,
            "ERROR: [big.bin] has size 16777212: TOO BIG FOR ORVAN (max 16777211)\n"
            "ERROR: error loading [big.bin]\n");
}

// String tables and the KEY index are read up to their format's 32-bit limit: a file system
// that only claims the sizes shows where the limit lies without holding 4 GB.
TEST_F(LoadFile, TablesLoadUpToTheFormatsLimit) {
  std::int64_t claimed = 0;
  platform::file_system claims = platform::disk();
  // The size is captured by reference, so one file system serves all the rows: each pass of the
  // loop sets claimed and the next status call reports it.
  claims.status = [&](const std::string&, std::string*) {
    return std::optional<platform::file_status>({platform::file_kind::regular, claimed, 0});
  };
  // Reading throws a text of its own, which marks that the size check was passed without any bytes
  // having to exist.
  claims.read = [](const std::string&) -> std::string { throw failure("read"); };
  orvan::run rs;
  rs.files = &claims;
  struct {
    std::int64_t size, limit;
    const char* shown;  // printed before the failure; empty when the file is read
  } cases[] = {
      {max_file_size + 1, max_table_size, ""},
      {max_table_size, max_table_size, ""},
      {max_table_size + 1, max_table_size,
       "ERROR: [t.tlk] has size 4294967296: TOO BIG FOR ORVAN (max 4294967295)\n"},
      {max_file_size + 1, max_file_size,
       "ERROR: [t.tlk] has size 16777212: TOO BIG FOR ORVAN (max 16777211)\n"},
  };
  for (const auto& c : cases) {
    claimed = c.size;
    std::string what;
    std::string text = console_of([&] {
      try {
        load_file(rs, "t.tlk", c.limit);
      } catch (const failure& e) {
        what = e.what();
      }
    });
    EXPECT_EQ(text, std::string(c.shown) + "ERROR: error loading [t.tlk]\n") << c.size;
    // Both outcomes print the same last line, so the failure's text tells them apart. Size
    // 16777212 under the table limit reaches the read and fails with "read"; the same size under
    // max_file_size is refused first and fails with "error loading t.tlk".
    EXPECT_EQ(what, *c.shown ? "error loading t.tlk" : "read") << c.size;
  }
}

// Loading a missing file fails, but asking about one does not: its size is 0 and it is no
// directory. A caller that must tell a missing file from an empty one cannot do so by file_size
// alone.
TEST_F(LoadFile, MissingFileReportsAndFails) {
  orvan::run rs;
  std::string text = console_of([&] { EXPECT_THROW(load_file(rs, "nothing-here.txt"), failure); });
  EXPECT_EQ(text, "ERROR: error loading [nothing-here.txt]\n");
  EXPECT_EQ(file_size(platform::disk(), "nothing-here.txt"), 0);
  EXPECT_FALSE(is_directory(platform::disk(), "nothing-here.txt"));
}

TEST_F(LoadFile, OnlyRegularFilesAreRead) {
  ORVAN_SKIP_ON_WINDOWS("a FIFO and /dev/null: Windows has neither in its file system");
  // A writer holds the FIFO open, so that even a reader that waited for one would return.
  ASSERT_TRUE(test_system::make_fifo("pipe.ini"));
  int writer = test_system::open_nonblocking("pipe.ini");
  ASSERT_GE(writer, 0);
  orvan::run rs;
  // failure_of keeps both the failure's message and the console text, so one load is enough to
  // check the two.
  testing_support::failed f = testing_support::failure_of([&] { load_file(rs, "pipe.ini"); });
  test_system::close_descriptor(writer);
  EXPECT_EQ(f.message, "pipe.ini is a not a regular file");
  EXPECT_EQ(f.console, "ERROR: error loading [pipe.ini]\n");
  f = testing_support::failure_of([&] { load_file(rs, "/dev/null"); });
  EXPECT_EQ(f.message, "/dev/null is a not a regular file");
}

// Every component of the path may differ in case from the name on disk, directories included, and
// a backslash separates components as a slash does. The size of 4 is that of the bytes "item".
TEST_F(LoadFile, NamesAreFoundWhateverTheirLetterCase) {
  orvan::run rs;
  write("Game/Override/Sw1h01.ITM", "item");
  EXPECT_EQ(load_file(rs, "game/override/SW1H01.itm"), "item");
  EXPECT_EQ(load_file(rs, "GAME\\OVERRIDE\\sw1h01.itm"), "item");
  EXPECT_EQ(file_size(platform::disk(), "game/OVERRIDE/sw1h01.ITM"), 4);
  EXPECT_TRUE(is_directory(platform::disk(), "GAME/override"));
}

// The separators are the caller's choice: with ':' among them "C:setup-x.exe" has the directory
// "C", without it the whole text is the name. has_directory is needed beside directory because
// "/x" has a separator but an empty directory, which the string alone would not distinguish from a
// plain name. The extension is looked for in the name only, so the dot in "dir.v2/name" does not
// count.
TEST(SplitPath, OneRuleForDirectoryNameStemAndExtension) {
  struct {
    const char* path;
    const char* separators;
    bool has_directory;
    const char* directory;
    const char* name;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"mymod/dlg/Guard.d", "/\\", true, "mymod/dlg", "Guard.d", "Guard", "d"},
      {"a\\b.tar.gz", "/\\", true, "a", "b.tar.gz", "b.tar", "gz"},
      {"dir.v2/name", "/\\", true, "dir.v2", "name", "name", ""},
      {"C:setup-x.exe", "/\\:", true, "C", "setup-x.exe", "setup-x", "exe"},
      {"C:setup-x.exe", "/\\", false, "", "C:setup-x.exe", "C:setup-x", "exe"},
      {"name.", "/", false, "", "name.", "name", ""},
      {"/x", "/", true, "", "x", "x", ""},
      {"", "/", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    path_parts p = split_path(c.path, c.separators);
    EXPECT_EQ(p.has_directory, c.has_directory) << c.path;
    EXPECT_EQ(p.directory, c.directory) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.stem, c.stem) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
  }
}

// Unlike split_path, split_extension knows nothing of directories: "dir.x/file" is cut at its last
// dot into "dir" and "x/file". A name without a dot and one ending in a dot both give an empty
// extension.
TEST(SplitExtension, LastDotOfTheWholeName) {
  struct {
    const char* name;
    const char* base;
    const char* ext;
  } cases[] = {{"file.d", "file", "d"},
               {"a.b.tp2", "a.b", "tp2"},
               {"noext", "noext", ""},
               {"dir.x/file", "dir", "x/file"},
               {"trailing.", "trailing", ""}};
  for (const auto& c : cases) {
    auto [b, e] = split_extension(c.name);
    EXPECT_EQ(b, c.base) << c.name;
    EXPECT_EQ(e, c.ext) << c.name;
  }
  EXPECT_EQ(file_name_part("override/a\\b.itm"), "b.itm");
  EXPECT_EQ(containing_directory("override/a\\b.itm"), "override/a");
  // A name without a directory gives ".", which can be used as a path, where split_path gives an
  // empty directory.
  EXPECT_EQ(containing_directory("b.itm"), ".");
}

// The expected order is taken from the system's own listing rather than written out, since a
// directory's order differs between file systems. Nothing may be created in "d" between the two
// listings. A directory that does not exist gives no entries instead of a failure.
TEST_F(InTempDir, DirectoryEntriesAreTheReverseOfTheSystemOrder) {
  write("d/a", "1");
  write("d/b", "2");
  auto sys = platform::list_directory("d");
  ASSERT_TRUE(sys);
  std::vector<std::string> reversed(sys->rbegin(), sys->rend());
  EXPECT_EQ(directory_entries(platform::disk(), "d"), reversed);
  EXPECT_EQ(reversed.size(), 4u);  // ".", "..", "a", "b"
  EXPECT_TRUE(directory_entries(platform::disk(), "no-such-dir").empty());
}

// ---- writing with backups ----

using Backups = InTempDir;

// A new file has no old contents to keep, so the list names it while the set's directory gets no
// copy.
TEST_F(Backups, NewFileIsListedButNotCopied) {
  orvan::run rs;
  fs::create_directories("bak");
  fs::create_directories("override");
  console_of([&] { set_backup_dir(rs, "bak", 3); });
  {
    auto out = open_for_writing(rs, "override/NEW.ITM", true);
    platform::write(out, "new");
    platform::close(out);
  }
  end_backup_set(rs.backups);
  EXPECT_EQ(read("bak/3/UNINSTALL.3"), "override/NEW.ITM\n");
  EXPECT_FALSE(fs::exists("bak/3/NEW.ITM"));
  EXPECT_EQ(read("override/NEW.ITM"), "new");
}

// A set must take its copy only before the first write to a file. Were the second spelling taken
// for another file, the list would gain a line, and a second copy would hold "one" instead of the
// original "old".
TEST_F(Backups, SameFileInAnyCaseIsHandledOnce) {
  orvan::run rs;
  write("override/A.ITM", "old");
  fs::create_directories("bak");
  std::string out = console_of([&] {
    set_backup_dir(rs, "bak", 0);
    {
      auto f = open_for_writing(rs, "override/A.ITM", true);
      platform::write(f, "one");
      platform::close(f);
    }
    {
      auto f = open_for_writing(rs, "OVERRIDE\\a.itm", true);
      platform::write(f, "two");
      platform::close(f);
    }
  });
  end_backup_set(rs.backups);
  EXPECT_EQ(read("bak/0/UNINSTALL.0"), "override/A.ITM\n");
  EXPECT_EQ(read("bak/0/A.ITM"), "old");
  EXPECT_EQ(read("override/A.ITM"), "two");  // the second spelling wrote the same file
  EXPECT_EQ(out, "[override/A.ITM] backed up to [bak/0/A.ITM]\n");
  // No second file appeared beside the first.
  EXPECT_EQ(std::distance(fs::directory_iterator("override"), fs::directory_iterator()), 1);
}

// Being handled once holds within a set, not across sets. Set 1 keeps "v1" and set 2 keeps "v2",
// the contents each found at its first write, so putting back set 2 and then set 1 leads step by
// step to the original.
TEST_F(Backups, NextSetListsAndCopiesAgain) {
  orvan::run rs;
  write("x.2da", "v1");
  fs::create_directories("bak");
  console_of([&] {
    set_backup_dir(rs, "bak", 1);
    {
      auto f = open_for_writing(rs, "x.2da", false);
      platform::write(f, "v2");
      platform::close(f);
    }
    set_backup_dir(rs, "bak", 2);
    {
      auto f = open_for_writing(rs, "x.2da", false);
      platform::write(f, "v3");
      platform::close(f);
    }
  });
  end_backup_set(rs.backups);
  EXPECT_EQ(read("bak/1/x.2da"), "v1");
  EXPECT_EQ(read("bak/2/x.2da"), "v2");
  EXPECT_EQ(read("bak/2/UNINSTALL.2"), "x.2da\n");
}

TEST_F(Backups, FilesWithOneNameInTwoDirectoriesKeepTheirOwnCopies) {
  orvan::run rs;
  write("override/SPELL.2DA", "override copy");
  write("data/SPELL.2DA", "data copy");
  fs::create_directories("bak");
  fs::create_directories("newdir");
  console_of([&] {
    set_backup_dir(rs, "bak", 5);
    {
      auto f = open_for_writing(rs, "override/SPELL.2DA", true);
      platform::write(f, "new1");
      platform::close(f);
    }
    {
      // Nothing is written before the close, which still creates the file, empty, and lists it.
      auto f = open_for_writing(rs, "newdir/spell.2da", true);  // created, not copied
      platform::close(f);
    }
    {
      auto f = open_for_writing(rs, "data/SPELL.2DA", true);
      platform::write(f, "new2");
      platform::close(f);
    }
  });
  end_backup_set(rs.backups);
  std::string list = read("bak/5/UNINSTALL.5");
  EXPECT_EQ(list, "override/SPELL.2DA\nnewdir/spell.2da\ndata/SPELL.2DA\n");
  // The record says where each copy lies, and that the file in newdir is new.
  auto rec = read_set_record(platform::disk(), "bak/5/UNINSTALL.5.RECORD");
  ASSERT_TRUE(rec.has_value());
  ASSERT_EQ(rec->files.size(), 3u);
  EXPECT_EQ(rec->files["override/SPELL.2DA"].copy, "SPELL.2DA");  // at the usual place
  EXPECT_TRUE(rec->files["newdir/spell.2da"].created);
  EXPECT_EQ(read("bak/5/" + rec->files["override/SPELL.2DA"].copy), "override copy");
  // The first file already holds the plain name in the set, so this copy must lie elsewhere. The
  // test does not fix the name chosen: the record is the way to find it.
  EXPECT_NE(rec->files["data/SPELL.2DA"].copy, "SPELL.2DA");
  EXPECT_EQ(read("bak/5/" + rec->files["data/SPELL.2DA"].copy), "data copy");
  // The record also keeps the length of the copied contents, here the 9 bytes of "data copy".
  EXPECT_EQ(rec->files["data/SPELL.2DA"].size, 9);
}

// A backup directory that cannot be used fails the set before anything is written, naming
// it: a component is never installed without its backups.
TEST_F(Backups, MissingBackupDirectoryFailsTheSet) {
  orvan::run rs;
  try {
    set_backup_dir(rs, "no/such/dir", 4);
    ADD_FAILURE() << "the set started";
  } catch (const failure& e) {
    EXPECT_NE(std::string(e.what()).find("cannot start the backup set [no/such/dir/4]"),
              std::string::npos)
        << e.what();
  }
  // No list path means that no set is in force after the failure, and the missing parent
  // directories were not created on the way.
  EXPECT_FALSE(rs.backups.list_path.has_value());
  EXPECT_FALSE(fs::exists("no"));
}

TEST_F(Backups, OverwrittenReadOnlyFileGetsOwnerWriteOnly) {
  orvan::run rs;
  write("ro.txt", "x");
  // The owner's read bit is the only one left, so a write bit found afterwards must come from the
  // overwriting.
  fs::permissions("ro.txt", fs::perms::owner_read);
  {
    auto f = open_for_writing(rs, "ro.txt", false);
    platform::write(f, "y");
    platform::close(f);
  }
  auto p = fs::status("ro.txt").permissions();
  EXPECT_NE(p & fs::perms::owner_write, fs::perms::none);  // on Windows: not read-only
  EXPECT_EQ(read("ro.txt"), "y");
  if (platform::windows) return;  // Windows has no permission bits for the others
  EXPECT_EQ(p & fs::perms::others_write, fs::perms::none);
}

TEST_F(InTempDir, TemporaryFilesAreExclusiveAndPrivate) {
  auto t = platform::create_temp_file(".", "Orvan_", 6, ".BIFF", 1000);
  EXPECT_EQ(fs::path(t.path).filename().string().size(), std::string("Orvan_123456.BIFF").size());
  auto p = fs::status(t.path).permissions();
  // Windows has no permission bits for the group and the others.
  if (!platform::windows) {
    EXPECT_EQ(p & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  }
  // Closing leaves the file in place, which the next check relies on: its stem followed by zero
  // generated characters allows just one name, and that name is taken.
  platform::close(t.file);
  // With every name taken, creation fails instead of reusing a file.
  EXPECT_THROW(platform::create_temp_file(".", fs::path(t.path).stem().string(), 0, ".BIFF", 3),
               failure);
}

// ---- encoding ----

TEST(Encoding, LittleEndianValues) {
  // Offsets 0 to 3 hold the int, 4 and 5 the short, and 6 a byte with its top bit set, which must
  // read as 128 and not as a negative number.
  std::string b = "\xFF\xFF\xFF\xFF\x34\x12\x80";
  EXPECT_EQ(read_int(b, 0), -1);
  EXPECT_EQ(read_short(b, 4), 0x1234);
  EXPECT_EQ(read_byte(b, 6), 0x80);
  EXPECT_EQ(write_int(0x12345678), std::string("\x78\x56\x34\x12"));
  EXPECT_EQ(write_int(-1), std::string("\xFF\xFF\xFF\xFF"));
  EXPECT_EQ(write_int(0x1FFFFFFFFLL), std::string("\xFF\xFF\xFF\xFF"));  // low 32 bits
  EXPECT_EQ(write_short(0x12345), std::string("\x45\x23"));
  // The length is given explicitly because a string built from the literal alone would end at the
  // first zero byte. A short text is padded with zeros; one that is too long is cut and gets no
  // terminator.
  EXPECT_EQ(fixed_string("ABC", 5), std::string("ABC\0\0", 5));
  EXPECT_EQ(fixed_string("ABCDEFGHIJ", 8), "ABCDEFGH");
  EXPECT_EQ(read_fixed_string(std::string("AB\0CD", 5), 0, 5), "AB");
  EXPECT_EQ(read_fixed_string("ABCDEFGH", 2, 3), "CDE");
}

TEST(Encoding, ReadsOutsideTheBufferFail) {
  std::string b = "abc";
  EXPECT_THROW(read_int(b, 0), failure);
  EXPECT_THROW(read_short(b, 2), failure);
  EXPECT_THROW(read_byte(b, 3), failure);
  // An offset close to the largest size_t wraps when the width is added: -2 plus 4 becomes 2,
  // which looks as if it lay within the 3 bytes. The bounds check has to hold without that sum.
  EXPECT_THROW(read_int(b, static_cast<std::size_t>(-2)), failure);
  EXPECT_THROW(read_fixed_string(b, 1, 8), failure);
}

// ---- integer syntax ----

TEST(IntOfToken, Syntax) {
  // The whole text must be a number, so a space, a plus sign or a trailing letter gives no value.
  // A leading zero alone does not mean octal: "08" is 8, while "0o17" is 15. Hexadecimal is not
  // wrapped to 32 bits, and the smallest 64-bit value is accepted although its digits without the
  // sign would be out of range.
  struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"0x1F", 31},
      {"0XFF", 255},
      {"-0x10", -16},
      {"0o17", 15},
      {"0b101", 5},
      {"0B11", 3},
      {"1_000", 1000},
      {"0xFF_FF", 0xFFFF},
      {"0xFFFFFFFF", 0xFFFFFFFFLL},
      {"08", 8},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"_1", std::nullopt},
      {"12abc", std::nullopt},
      {"0b102", std::nullopt},
      {"0o8", std::nullopt},
      {" 1", std::nullopt},
      {"+1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text), c.value) << c.text;
}

// ---- timing ----

TEST(Stats, TreeIsSortedByTimeAndFailedRunsAddNothing) {
  orvan::run rs;
  // A clock that moves only when the work says so.
  double now = 0.0;
  platform::clock clock{[&] { return now; }};
  rs.clock = &clock;
  auto spin = [&](double seconds) { now += seconds; };
  stats::time(rs, "short", [&] { spin(0.01); });
  // An outer time includes the inner one: "long" is 0.03 of its own plus 0.01 of "inner", shown as
  // 0.040.
  stats::time(rs, "long", [&] {
    spin(0.03);
    stats::time(rs, "inner", [&] { spin(0.01); });
  });
  EXPECT_THROW(stats::time(rs, "failing",
                           [&]() -> int {
                             spin(0.02);
                             throw failure("x");
                           }),
               failure);
  // The result of the timed function is passed through to the caller.
  EXPECT_EQ(stats::time(rs, "value", [] { return 7; }), 7);
  std::string t = stats::timings_text(rs.timings, "\n\t\tOrvan Timings\n");
  EXPECT_EQ(t.rfind("\n\t\tOrvan Timings\nTOTAL ", 0), 0u) << t;
  auto pos = [&](const char* label) { return t.find(label); };
  // Entries of one level go from the longest time to the shortest, and a nested entry follows
  // directly under its parent, so "inner" comes before "short" by its place in the tree.
  EXPECT_LT(pos("  long"), pos("    inner"));
  EXPECT_LT(pos("    inner"), pos("  short"));
  // The clock moved by 0.02 before the throw, yet the entry stays in the tree with a time of zero.
  EXPECT_NE(t.find(format("%-30s          %6.3f s\n", "  failing", 0.0)), std::string::npos) << t;
  EXPECT_NE(t.find(format("%-30s          %6.3f s\n", "  long", 0.04)), std::string::npos) << t;
  orvan::run fresh;
  EXPECT_EQ(stats::timings_text(fresh.timings, ""),
            format("%-30s          %6.3f s\n", "TOTAL", 0.0));
}

// ---- variables ----

TEST(Var, SetTwiceKeepsTheSecondAndSubstitutesAll) {
  var::variables v;
  var::set_variable(v, "name", "first");
  var::set_variable(v, "name", "second");
  EXPECT_EQ(var::substitute_variables(v, "%name% and %name%"), "second and second");
  EXPECT_EQ(var::value_of(v, "name"), "second");
  EXPECT_THROW(var::value_of(v, "unset"), not_found);
  var::set_variable(v, "tmpl", "<\\\\>");  // the value is a replacement template
  EXPECT_EQ(var::substitute_variables(v, "%tmpl%"), "<\\>");
  // "\0" in a value stands for the text that was matched, so the name itself comes back. It is not
  // substituted again, or this would never end.
  var::set_variable(v, "whole", "[\\0]");
  EXPECT_EQ(var::substitute_variables(v, "%whole%"), "[%whole%]");
}

// A name is matched as it is written: the characters of the pattern dialect in it are plain.
TEST(Var, NamesAreMatchedLiterally) {
  struct {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"a.b", "%a.b% %aXb%", "7 %aXb%"},
      {"a\\|\\|", "%a\\|\\|% % %a%", "7 % %a%"},  // once matched everywhere
      {"[ab]", "%a% %[ab]%", "%a% 7"},
      {"x*", "%% %xxx% %x*%", "%% %xxx% 7"},
      {"^", "%^% ^", "7 ^"},
      {"\\(n\\)", "%n% %\\(n\\)%", "%n% 7"},
      {"", "%% %", "7 %"},
  };
  for (const auto& c : cases) {
    // Each row gets variables of its own, so that no other name can touch its text: with the empty
    // name defined, the "%%" in the row of "x*" would turn into "7" too.
    var::variables v;
    var::set_variable(v, c.name, "7");
    EXPECT_EQ(var::substitute_variables(v, c.text), c.expected) << c.name;
  }
}

// Each substitution may only grow a text up to the largest file: past it the text fails,
// naming the variable, before anything is built.
TEST(Var, SubstitutionIsBounded) {
  var::variables v;
  var::set_variable(v, "big", std::string(1000000, 'x'));
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "%big%";
  // Sixteen values make 16000000 bytes, under the limit of 16777211; the seventeenth below would
  // make 17000000.
  EXPECT_EQ(var::substitute_variables(v, sixteen).size(), 16000000u);
  try {
    var::substitute_variables(v, sixteen + "%big%");
    ADD_FAILURE() << "no failure";
  } catch (const failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "replacing [%big%] would make a text longer than 16777211 bytes");
  }
  // Variables whose values name older ones double the text at each: they stop at the limit
  // too, naming the first that would pass it.
  var::variables many;
  // Counting down makes v0 the newest variable, and substitution goes from the newest to the
  // oldest, so one call follows the whole chain. After v20 the text is 2097152 times "%v21%",
  // 10485760 bytes; replacing v21 would make 4194304 names of 5 bytes, 20971520, so v21 is the one
  // named.
  for (int i = 29; i >= 0; --i) {
    std::string next = "%v" + std::to_string(i + 1) + "%";
    var::set_variable(many, "v" + std::to_string(i), next + next);
  }
  try {
    var::substitute_variables(many, "%v0%");
    ADD_FAILURE() << "no failure";
  } catch (const failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "replacing [%v21%] would make a text longer than 16777211 bytes");
  }
}

// ---- deciphering ----

TEST(Xor, RealSamplesDecipherToTheirPlainTwins) {
  for (const char* ext : {"ids", "2da"}) {
    std::string dir = ORVAN_FIXTURES_DIR "/enciphered/";
    std::ifstream e(dir + "sample_enciphered." + ext, std::ios::binary);
    std::ifstream p(dir + "sample." + ext, std::ios::binary);
    std::string enc((std::istreambuf_iterator<char>(e)), {});
    std::string plain((std::istreambuf_iterator<char>(p)), {});
    // A fixture that cannot be opened reads as empty; stopping here keeps that apart from a fault
    // in the cipher.
    ASSERT_FALSE(enc.empty());
    EXPECT_TRUE(xor_cipher::is_enciphered(enc));
    EXPECT_FALSE(xor_cipher::is_enciphered(plain));
    EXPECT_EQ(xor_cipher::decipher(enc), plain) << ext;
    // Enciphering has to give back the sample byte for byte, not merely something that deciphers
    // to the same text.
    EXPECT_EQ(xor_cipher::encipher(plain), enc);
  }
  EXPECT_FALSE(xor_cipher::is_enciphered("\xFF\xFF"));  // two bytes are not enough
}

// ---- platform values ----

TEST(Arch, ViewCommandsAndExitCommands) {
  std::string viewer = arch::viewer_program();
  EXPECT_EQ(arch::expand_view_command("view readme.txt"), viewer + " readme.txt");
  EXPECT_EQ(arch::expand_view_command("VIEW a"), viewer + " a");
  // The command is replaced only as a whole first word, in either case; "xview" merely contains it
  // and stays as it is.
  EXPECT_EQ(arch::expand_view_command("xview a"), "xview a");
  std::vector<std::string> commands;
  arch::add_exit_command(commands, "a");
  arch::add_exit_command(commands, "b");
  // Adding a command that is already there leaves a single entry for it, and the order is part of
  // the check: "b" stands before "a".
  arch::add_exit_command(commands, "a");
  EXPECT_EQ(commands, (std::vector<std::string>{"b", "a"}));
  auto c = arch::game_dir_candidates();
  // The size is asserted, not just expected, because the entries 0 and 4 are indexed below.
  ASSERT_EQ(c.size(), 5u);
  if (!platform::windows) {
    EXPECT_EQ(c[0], ".");
    EXPECT_EQ(arch::slash_to_backslash("a/b"), "a/b");
  }
  EXPECT_EQ(c[4], "C:\\Program Files\\Black Isle\\BGII - SoA\\");
}

}  // namespace
}  // namespace orvan::util
