// Values a damaged file can hold that the other archive and string-table tests leave out:
// empty files, offsets and lengths of -1 and near 2^31, names that fill their field without
// a NUL, compressed archives without blocks. Each reader fails the load (or the one entry)
// with its message, or reads the file as stored, and never reads past its data.
#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "game/biff.hpp"
#include "game/key.hpp"
#include "game/sample_support.hpp"
#include "game/tlk.hpp"

namespace orvan {
namespace {

using testing_support::console_of;
using testing_support::failure_of;

using testing_support::with_int;

TEST(BadValues, KeyNamesThatFillTheirFieldsWithoutANul) {
  orvan::run rs;
  std::string bytes = sample::encode_key({{"data\\A.bif", 10, 1}},
                                         {{"ABCDEFGH", 1005, sample::make_locator(0, 0, 0)}});
  // The BIFF name's stored length counts its NUL: a letter in its place becomes part of it.
  std::size_t name_at = static_cast<std::size_t>(util::read_int(bytes, 24 + 4));
  bytes[name_at + static_cast<std::size_t>(util::read_short(bytes, 24 + 8)) - 1] = 'X';
  key::key_index k;
  console_of([&] { k = key::load_key(rs, "K", bytes); });
  ASSERT_EQ(k.biffs.size(), 1u);
  EXPECT_EQ(k.biffs[0].file_name, "data\\A.bifX");
  ASSERT_EQ(k.resources.size(), 1u);
  EXPECT_EQ(k.resources[0].name, "ABCDEFGH");
}

TEST(BadValues, ArchivesFailTheLoadOrTheEntry) {
  orvan::run rs;
  biff::temp_copies copies;
  const std::string plain = sample::encode_biff({{"hello", 1005}}, {});
  const std::string bifc = "BIFCV1.0";
  struct archive_case {
    const char* what;
    std::string bytes;
    std::string load_failure;     // empty: the load succeeds
    std::string extract_failure;  // of file entry 0, when the load succeeds
  };
  const archive_case cases[] = {
      {"empty file", "", "read 0 of 20 bytes from [P]", ""},
      {"entry offset -1", with_int(plain, 20 + 4, -1), "", "read 0 of 5 bytes from [P]"},
      {"entry size -1", with_int(plain, 20 + 8, -1), "", "read 5 of 4294967295 bytes from [P]"},
      {"entry size 2^31", with_int(plain, 20 + 8, 0x80000000LL), "",
       "read 5 of 2147483648 bytes from [P]"},
      {"file count -1", with_int(plain, 8, -1), "read 41 of 68719476740 bytes from [P]", ""},
      {"table offset -1", with_int(plain, 16, -1), "read 41 of 4294967311 bytes from [P]", ""},
      {"compressed, nothing after the signature", bifc, "read 8 of 20 bytes from [P]", ""},
      {"compressed, no blocks", bifc + util::write_int(20), "read 12 of 20 bytes from [P]", ""},
      {"compressed, block of compressed length -1",
       bifc + util::write_int(20) + util::write_int(20) + util::write_int(-1) + "xx",
       "Gz.uncompress", ""},
      {"compressed, empty block",
       bifc + util::write_int(0) + util::write_int(0) + util::write_int(0), "uncompress", ""},
  };
  sample::temp_dir dir;
  const std::string path = dir / "P";
  auto local = [&](std::string s) {
    for (std::size_t at; (at = s.find("[P]")) != std::string::npos;)
      s.replace(at, 3, "[" + path + "]");
    return s;
  };
  for (const archive_case& c : cases) {
    SCOPED_TRACE(c.what);
    sample::write_file(path, c.bytes);
    if (!c.load_failure.empty()) {
      auto f = failure_of([&] { biff::load_biff(rs, path, copies); });
      EXPECT_EQ(f.message, local(c.load_failure));
      EXPECT_TRUE(
          f.console.ends_with("ERROR: BIFF [" + path + "] cannot be loaded: " + f.message + "\n"))
          << f.console;
      continue;
    }
    biff::biff_archive a;
    console_of([&] { a = biff::load_biff(rs, path, copies); });
    auto f = failure_of([&] { biff::extract_file(rs, a, 0); });
    EXPECT_EQ(f.message, local(c.extract_failure));
  }
  console_of([&] { biff::remove_temp_copies(rs, copies); });
}

TEST(BadValues, StringTablesFallBackToEmptyTexts) {
  orvan::run rs;
  const std::string good = sample::encode_tlk({sample::text("abc", "SND")});
  const std::size_t entry = 18;
  struct text_case {
    const char* what;
    std::string bytes;
    std::string report;  // the entry's report, "" when it reads as stored
    std::string text;
    std::string sound = "SND";
  };
  std::string sound_without_nul = good;
  sound_without_nul.replace(entry + 2, 8, "ABCDEFGH");
  const text_case cases[] = {
      {"string data offset -1", with_int(good, 14, -1),
       "[T] error with string entry 0: -1 + 0 3 47\n", ""},
      {"string data offset -2^31", with_int(good, 14, -0x80000000LL),
       "[T] error with string entry 0: -2147483648 + 0 3 47\n", ""},
      {"entry offset -1", with_int(good, entry + 18, -1),
       "[T] error with string entry 0: 44 + -1 3 47\n", ""},
      {"entry length -1", with_int(good, entry + 22, -1),
       "[T] error with string entry 0: 44 + 0 -1 47\n", ""},
      {"entry length 2^31 - 1", with_int(good, entry + 22, 0x7fffffff),
       "[T] error with string entry 0: 44 + 0 2147483647 47\n", ""},
      {"sound name without a NUL", sound_without_nul, "", "abc", "ABCDEFGH"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.what);
    tlk::tlk_table t;
    std::string out = console_of([&] { t = tlk::load_tlk(rs, "T", c.bytes); });
    EXPECT_EQ(out, c.report + "[T] 1 string entries\n");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, c.text);
    EXPECT_EQ(t[0].sound, c.sound);
  }
  EXPECT_EQ(failure_of([&] { tlk::load_tlk(rs, "T", ""); }).message,
            "not a valid TLK file (wrong sig)");
}

}  // namespace
}  // namespace orvan
