#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "platform/file_system.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/temp_dir.hpp"

namespace fs = std::filesystem;

namespace orvan::platform {
namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

class CaseResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("orvan-platform-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Game" / "Override");
    fs::create_directories(root_ / "Game" / "DATA");
    std::ofstream(root_ / "Game" / "CHITIN.KEY") << "key";
    std::ofstream(root_ / "Game" / "DATA" / "Items.bif") << "biff";
    forget_cached_directories();
  }
  void TearDown() override {
    fs::remove_all(root_);
    forget_cached_directories();
  }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }
  fs::path root_;
};

TEST_F(CaseResolution, ReadsFindEveryComponentWhateverItsCase) {
  struct {
    const char* asked;
    const char* on_disk;
  } cases[] = {
      {"Game/CHITIN.KEY", "Game/CHITIN.KEY"},           // as given
      {"game/chitin.key", "Game/CHITIN.KEY"},           // every component differs
      {"GAME/data\\ITEMS.BIF", "Game/DATA/Items.bif"},  // backslashes are separators
      {"game/override/", "Game/Override"},
      {"game/./data/../Chitin.Key", "Game/./DATA/../CHITIN.KEY"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(exists(at(c.asked))) << c.asked;
    EXPECT_EQ(fs::path(resolve(at(c.asked))).lexically_normal(),
              fs::path(at(c.on_disk)).lexically_normal())
        << c.asked;
  }
  auto st = status(at("game/chitin.key"));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->kind, file_kind::regular);
  EXPECT_EQ(st->size, 3);
  EXPECT_FALSE(exists(at("game/override/missing.itm")));
  EXPECT_FALSE(exists(at("nogame/chitin.key")));
}

TEST_F(CaseResolution, WritesUseTheOnDiskSpelling) {
  {
    out_file f = open_write(at("game/OVERRIDE/new.itm"), true);
    write(f, "new");
    close(f);
  }
  EXPECT_TRUE(fs::exists(root_ / "Game" / "Override" / "new.itm"));
  // A file that exists under another letter case is written, not doubled.
  {
    out_file f = open_write(at("GAME/chitin.KEY"), true);
    write(f, "rewritten");
    close(f);
  }
  EXPECT_EQ(fs::file_size(root_ / "Game" / "CHITIN.KEY"), 9u);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Game"), fs::directory_iterator()), 3);
  // A shorter write leaves nothing of the longer contents.
  {
    out_file f = open_write(at("game/Chitin.key"), true);
    write(f, "k");
    close(f);
  }
  EXPECT_EQ(fs::file_size(root_ / "Game" / "CHITIN.KEY"), 1u);
  // The new file is seen by later lookups in the cached directory.
  EXPECT_EQ(fs::path(resolve(at("game/override/NEW.ITM"))).lexically_normal(),
            fs::path(at("Game/Override/new.itm")).lexically_normal());
  // A directory created through the layer is resolvable at once.
  EXPECT_FALSE(make_directory(at("game/Override/sub")));
  EXPECT_TRUE(exists(at("GAME/OVERRIDE/SUB")));
}

TEST_F(CaseResolution, OneDirectoryUnderAnySpellingOfItsPath) {
  // The game directory "." gives "./override", other writers say "override": a file written
  // through one spelling must be found, in another letter case, through the other.
  struct {
    const char* listed;   // the directory as first looked into
    const char* written;  // the directory the new file is written through
  } cases[] = {
      {"Game/Override", "Game/./Override"},
      {"Game/./Override", "Game/Override"},
      {"Game//Override", "Game/Override/"},
      {"Game/Override", "game/./OVERRIDE"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dir_listed = at(c.listed);
    std::string name = "made" + std::to_string(++n) + ".itm";
    EXPECT_FALSE(exists(dir_listed + "/NOTHING.ITM"));  // the listing is now cached
    out_file f = open_write(at(c.written) + "/" + name, true);
    close(f);
    EXPECT_TRUE(exists(dir_listed + "/" + upper_ascii(name))) << c.listed << " " << c.written;
  }
}

TEST_F(CaseResolution, RemovalIsSeenByLaterLookups) {
  // A rename takes the file under its on-disk spelling, as a removal does.
  EXPECT_FALSE(rename_file(at("game/data/ITEMS.BIF"), at("Game/DATA/moved.bif")));
  EXPECT_TRUE(fs::exists(root_ / "Game" / "DATA" / "moved.bif"));
  EXPECT_FALSE(exists(at("game/data/items.bif")));
  EXPECT_TRUE(rename_file(at("game/data/items.bif"), at("Game/DATA/again.bif")).has_value());
  EXPECT_FALSE(rename_file(at("GAME/DATA/MOVED.BIF"), at("Game/DATA/Items.bif")));
  EXPECT_TRUE(exists(at("game/data/items.bif")));
  EXPECT_FALSE(remove_file(at("game/data/items.bif")));
  EXPECT_FALSE(exists(at("game/data/items.bif")));
  EXPECT_TRUE(remove_file(at("game/data/items.bif")).has_value());
  // A removed directory made again under another spelling is the one written into, also
  // through the spelling that found the old one.
  EXPECT_FALSE(remove_file(at("GAME/DATA")));
  EXPECT_FALSE(make_directory(at("Game/data")));
  {
    out_file f = open_write(at("game/data/new.bif"), true);
    close(f);
  }
  EXPECT_TRUE(fs::exists(root_ / "Game" / "data" / "new.bif"));
}

TEST_F(CaseResolution, PositionedReads) {
  in_file f = open_read(at("game/data/items.bif"));
  char buf[8] = {};
  EXPECT_EQ(read_at(f, 1, buf, 8), 3u);
  EXPECT_EQ(std::string(buf, 3), "iff");
  EXPECT_EQ(read_at(f, 4, buf, 8), 0u);
  EXPECT_EQ(handle_size(f), 4);
  EXPECT_THROW(open_read(at("game/none.bif")), failure);
}

TEST(Shell, RunsThroughTheInterpreterAndGivesTheExitStatus) {
  EXPECT_EQ(run_shell("exit 3"), 3);
  EXPECT_EQ(run_shell("exit 0"), 0);
  // A command that holds quotes of its own, as the interpreter of each system writes them.
  sample::temp_dir dir;
  std::string file = dir / "a b.txt";
  std::string echo = windows ? "echo one two>" : "echo one two >";
  EXPECT_EQ(run_shell(echo + quote_for_shell(file)), 0);
  EXPECT_EQ(sample::read_file(file), windows ? "one two\r\n" : "one two\n");
  EXPECT_EQ(run_shell("exit 5 && echo no"), 5);
}

}  // namespace
}  // namespace orvan::platform

namespace orvan::platform {
namespace {

TEST_F(CaseResolution, ReplacingWritesGoThroughATemporaryFile) {
  // An existing file under another letter case is the one replaced.
  std::ofstream(root_ / "Game" / "Override" / "GUARD.BCS") << "old";
  // Its permissions carry over, with write access for its owner.
  fs::permissions(root_ / "Game" / "Override" / "GUARD.BCS",
                  fs::perms::owner_read | fs::perms::group_read);
  util::write_file_atomically(disk(), at("Game/override/Guard.bcs"), "new contents");
  std::ifstream in(root_ / "Game" / "Override" / "GUARD.BCS");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new contents");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ / "Game" / "Override"))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"GUARD.BCS"}) << "no temporary file is left";
  if (windows) return;  // the rest is about POSIX permission bits
  EXPECT_EQ(fs::status(root_ / "Game" / "Override" / "GUARD.BCS").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A new file gets the permissions of any created file: never world-writable.
  util::write_file_atomically(disk(), at("Game/new.bcs"), "x");
  auto perms = fs::status(root_ / "Game" / "new.bcs").permissions();
  EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(perms & fs::perms::others_write, fs::perms::none);
  // Into a missing directory: the failure names the file and nothing is made.
  try {
    util::write_file_atomically(disk(), at("Game/missing/x.bcs"), "x");
    ADD_FAILURE() << "no failure";
  } catch (const failure& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write [" + at("Game/missing/x.bcs") + "]"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(root_ / "Game" / "missing"));
}

}  // namespace
}  // namespace orvan::platform

namespace orvan::platform {
namespace {

// The durability and lock primitives on the real disk (on Windows through its own calls):
// syncing files and their directory, passing over a path that is gone; a lock that a second
// taker finds busy, and whose file goes when it is released.
TEST(DiskPrimitives, SyncAndTheExclusiveLock) {
  sample::temp_dir dir;
  sample::write_file(dir / "a.txt", "a");
  EXPECT_EQ(sync_paths({dir / "a.txt", dir.path, dir / "gone.txt"}), std::nullopt);
  bool busy = true;
  std::string why;
  std::optional<file_lock> first = try_lock_file(dir / "Orvan.lock", &busy, &why);
  ASSERT_TRUE(first.has_value()) << why;
  EXPECT_FALSE(busy);
  std::optional<file_lock> second = try_lock_file(dir / "Orvan.lock", &busy, &why);
  EXPECT_FALSE(second.has_value());
  EXPECT_TRUE(busy) << why;
  release(*first);
  EXPECT_FALSE(exists(dir / "Orvan.lock"));
  std::optional<file_lock> again = try_lock_file(dir / "Orvan.lock", &busy, &why);
  EXPECT_TRUE(again.has_value()) << why;
}

}  // namespace
}  // namespace orvan::platform
