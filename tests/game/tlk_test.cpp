/*
 * Checks how string tables are read, written, displayed and searched. Tables are encoded by
 * sample::encode_tlk or put together byte by byte, some are then damaged, and load_tlk must give
 * back the expected entries or the exact report; save_tlk is compared with the encoder's bytes in
 * turn. The search tests first record texts with their entry numbers in a text_index, in rising
 * order, and then let find_existing_string check the candidates against the table itself. Console
 * output is captured throughout, both to compare it and to keep it out of the test log.
 */
#include "game/tlk.hpp"

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/text.hpp"
#include "game/sample_support.hpp"

namespace orvan {
namespace {

using sample::text;
using testing_support::console_of;
using testing_support::failure_of;

// Sets every field, where the calls of sample::text in these tests give only a text and a sound.
tlk::tlk_entry full_entry(int flags, std::string sound, std::int32_t volume, std::int32_t pitch,
                          std::string body) {
  tlk::tlk_entry e;
  e.flags = flags;
  e.sound = std::move(sound);
  e.volume = volume;
  e.pitch = pitch;
  e.text = std::move(body);
  return e;
}

// The entries sit at the edges of the fields: a sound of exactly 8 characters fills its field,
// 0xFFFF sets all 16 flag bits, and volume and pitch include the largest and negative values.
// DisplayForms addresses them by number, so new entries belong at the end, and there they also
// change its first invalid number, 4.
const tlk::tlk_table sample_table = {
    full_entry(1, "", 0, 0, "<NO TEXT>"),
    full_entry(7, "HELLO01", 12, -3, "Hello"),
    full_entry(3, "", 0x7FFFFFFF, -1, "Two\r\nlines"),
    full_entry(0xFFFF, "EIGHTCHR", 1, 2, ""),
};

TEST(Tlk, LoadsEveryFieldWhateverTheLayout) {
  orvan::run rs;
  // A language field, a gap before the data and texts stored back to front: none of it
  // may change what is read.
  std::string bytes = sample::encode_tlk(sample_table, {5, 13, true});
  tlk::tlk_table loaded;
  std::string out = console_of([&] { loaded = tlk::load_tlk(rs, "X.TLK", bytes); });
  EXPECT_EQ(loaded, sample_table);
  EXPECT_EQ(out, "[X.TLK] 4 string entries\n");
}

TEST(Tlk, SavesInTheCanonicalLayout) {
  orvan::run rs;
  tlk::tlk_table loaded;
  console_of([&] {
    loaded = tlk::load_tlk(rs, "in", sample::encode_tlk(sample_table, {9, 40, true}));
  });
  loaded.push_back(text("long sound", "ABCDEFGHIJK"));  // cut to 8 bytes when saved
  sample::temp_dir dir;
  std::string path = dir / "OUT.TLK";
  std::string out = console_of([&] {
    platform::out_file f = platform::open_write(path, true);
    tlk::save_tlk(rs, path, loaded, f);
    // save_tlk closes the channel it was given, so callers must not use it afterwards.
    EXPECT_EQ(f.fp, nullptr) << "the channel is closed";
  });
  EXPECT_EQ(out, "[" + path + "] created, 5 string entries\n");

  // The table in memory keeps its 11 characters; only the file gets the shortened sound, so the
  // expectation is made from a changed copy.
  tlk::tlk_table expected = loaded;
  expected.back().sound = "ABCDEFGH";
  // Language 0, data right after the entries, texts in entry order.
  EXPECT_EQ(sample::read_file(path), sample::encode_tlk(expected));
}

// A table is never written larger than the program reads back: entries that share one text
// of 16 MB make a table of more than 4 GB without holding it, and are refused before anything
// is built or written.
TEST(Tlk, TableBeyondTheFormatsLimitIsNotWritten) {
  orvan::run rs;
  // 256 texts of 2^24 bytes make exactly 2^32, and the 257th goes past what 32-bit offsets reach:
  // 257 * 16777216 = 4311744512, the number in the message.
  tlk::tlk_table table(257, text(std::string(std::size_t{1} << 24, 'x')));
  for (auto& e : table) e.text = table[0].text;
  sample::temp_dir dir;
  std::string path = dir / "OUT.TLK";
  auto f = failure_of([&] {
    platform::out_file out = platform::open_write(path, true);
    tlk::save_tlk(rs, path, table, out);
  });
  EXPECT_EQ(f.message, "[" + path +
                           "]: 257 string entries with 4311744512 bytes of text do not fit in a "
                           "TLK file");
  // Opening the channel had already created the file, so a refusal before the first write leaves
  // it empty.
  EXPECT_EQ(sample::read_file(path), "");
}

TEST(Tlk, EmptyTableRoundTrips) {
  orvan::run rs;
  sample::temp_dir dir;
  std::string path = dir / "E.TLK";
  console_of([&] {
    platform::out_file f = platform::open_write(path, true);
    tlk::save_tlk(rs, path, {}, f);
  });
  std::string bytes = sample::read_file(path);
  EXPECT_EQ(bytes, sample::encode_tlk({}));
  // The header alone: 8 bytes of signature, 2 of language, 4 for the entry count and 4 for the
  // offset of the texts.
  EXPECT_EQ(bytes.size(), 18u);
  std::string out = console_of([&] { EXPECT_TRUE(tlk::load_tlk(rs, path, bytes).empty()); });
  EXPECT_EQ(out, "[" + path + "] 0 string entries\n");
}

TEST(Tlk, WrongSignatureIsRefused) {
  orvan::run rs;
  // No bytes at all, a signature one character short, and a complete 18-byte header of another
  // version.
  for (std::string bytes :
       {std::string(), std::string("TLK V1 "), std::string("TLK V2  ") + std::string(10, '\0')}) {
    auto f = failure_of([&] { tlk::load_tlk(rs, "bad.tlk", bytes); });
    EXPECT_EQ(f.message, "not a valid TLK file (wrong sig)") << bytes.size();
    // The signature is refused without the console report that damage further inside the file
    // causes.
    EXPECT_EQ(f.console, "");
  }
}

TEST(Tlk, OverlappingEntriesShareTheFileInsteadOfCopies) {
  // 2,000 entries over one shared 1 MiB text: copied apart they would need 2 GB.
  const std::uint32_t n = 2000, length = 1 << 20;
  std::string bytes = "TLK V1  ";
  util::put_short(bytes, 0);
  util::put_int(bytes, n);
  // The texts start right after the table, at 18 + 26 * 2000 = 52018.
  util::put_int(bytes, 18 + 26 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    util::put_short(bytes, 7);
    util::put_fixed_string(bytes, i % 2 ? "SND" : "", 8);
    util::put_int(bytes, 0);
    util::put_int(bytes, 0);
    util::put_int(bytes, i);  // each one byte further into the text
    // The length shrinks as the offset grows, so each text ends at the last byte of the file:
    // entry 1999 starts at 1999 and has 1048576 - 1999 bytes.
    util::put_int(bytes, length - i);
  }
  for (std::uint32_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
  // Taken now because the string is moved into load_tlk below.
  const std::size_t file_size = bytes.size();
  orvan::run rs;
  tlk::tlk_table t;
  console_of([&] { t = tlk::load_tlk(rs, "BIG.TLK", std::move(bytes)); });
  ASSERT_EQ(t.size(), n);
  // The shared file counts once, however many entries point into it.
  EXPECT_EQ(tlk::held_bytes(t), file_size);
  EXPECT_EQ(t[1999].text.size(), length - 1999);
  EXPECT_EQ(t[1999].text.view().substr(0, 3), "xyz");  // 1999 = 76 * 26 + 23
  EXPECT_EQ(t[1].sound, "SND");
  // Looking texts up reads their ends, not all of every one of them.
  tlk::text_index index;
  for (std::uint32_t i = 0; i < n; ++i) tlk::record(index, t[i].text, static_cast<int>(i));
  // Each text may add at most its two ends of text_hash_ends bytes, whatever its length.
  EXPECT_LE(index.hashed_bytes, n * 2 * tlk::text_hash_ends);
  tlk::literal_text wanted{t[1234].text.str(), "", t[1234].text.str(), ""};
  EXPECT_EQ(tlk::find_existing_string(wanted, t, nullptr, index), 1234);
  // Such a text cannot be told apart by length and ends, so it reaches the full comparison with
  // entry 1234, which must reject it.
  wanted.male_text[wanted.male_text.size() / 2] = '!';  // the same length and the same ends
  EXPECT_THROW(tlk::find_existing_string(wanted, t, nullptr, index), not_found);
  // A changed entry holds its own text; copies of the table and entries taken out of it
  // hold the same file, which lives as long as any of them.
  t[5].text = "changed";
  tlk::tlk_table copy = t;
  // The file is still held by the other entries, and entry 5 adds the 7 bytes of "changed".
  EXPECT_EQ(tlk::held_bytes(copy), file_size + 7);
  tlk::tlk_entry kept = t[3];
  t.clear();
  copy.clear();
  EXPECT_EQ(kept.text.view().substr(0, 2), "de");
  // One entry keeps the whole file alive, not just the part its text covers.
  EXPECT_EQ(tlk::held_bytes({kept}), file_size);
}

TEST(Tlk, TextOutsideTheFileFallsBackToEmpty) {
  orvan::run rs;
  std::string bytes = sample::encode_tlk(
      {text("first"), text("second"), text("third"), full_entry(7, "", 0, 0, "")});
  // Entry 1: length 3 at offset 1000 (outside); entry 3: length 0 at a wild offset.
  std::size_t e1 = 18 + 26, e3 = 18 + 3 * 26;
  bytes.replace(e1 + 18, 4, util::write_int(1000));
  bytes.replace(e1 + 22, 4, util::write_int(3));
  bytes.replace(e3 + 18, 4, util::write_int(-7));
  tlk::tlk_table loaded;
  std::string out = console_of([&] { loaded = tlk::load_tlk(rs, "T.TLK", bytes); });
  // The report gives the start of the texts (18 + 4 * 26 = 122), the offset, the length and the
  // file size. Entry 3 is not reported: with length 0 its offset does not matter.
  EXPECT_EQ(out, util::format("[T.TLK] error with string entry 1: %d + 1000 3 %zu\n"
                              "[T.TLK] 4 string entries\n",
                              18 + 4 * 26, bytes.size()));
  // A bad entry becomes empty but keeps its place, so the numbers of the later ones do not shift.
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(loaded[0].text, "first");
  EXPECT_EQ(loaded[1].text, "");
  EXPECT_EQ(loaded[2].text, "third");
  EXPECT_EQ(loaded[3].text, "");
}

TEST(Tlk, TextRunningPastTheEndByOneByteIsRejected) {
  orvan::run rs;
  std::string bytes = sample::encode_tlk({text("abcd")});
  // The full file has 18 + 26 + 4 = 48 bytes. With 47 left, the text's end at 44 + 0 + 4 = 48 is
  // one too far.
  bytes.pop_back();
  tlk::tlk_table loaded;
  std::string out = console_of([&] { loaded = tlk::load_tlk(rs, "S.TLK", bytes); });
  EXPECT_NE(out.find("error with string entry 0: 44 + 0 4 47"), std::string::npos) << out;
  EXPECT_EQ(loaded.at(0).text, "");
}

TEST(Tlk, DamagedTablesFailWithTheReport) {
  orvan::run rs;
  std::string good = sample::encode_tlk({text("a"), text("b")});
  std::string huge = good, cut = good, negative = good;
  // The count is at offset 10, behind signature and language. 2^31 entries need 18 + 26 * 2^31 =
  // 55834574866 bytes, which does not fit in 32 bits, so the size has to be computed wider before
  // it is compared with the file.
  huge.replace(10, 4, util::write_int(0x80000000LL));  // 2^31 entries, no allocation for them
  cut.resize(18 + 26 + 10);                            // the second entry is cut short
  // The count is read as unsigned, so -1 becomes 4294967295 entries and fails the same size check.
  negative.replace(10, 4, util::write_int(-1));
  // The first case has a good signature but ends at byte 12, inside the count, so the read itself
  // fails before any table size is known.
  struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {good.substr(0, 12), "read of 4 bytes at offset 10 is outside the data (12 bytes)"},
      {huge,
       "[D.TLK] claims 2147483648 string entries, but their table (55834574866 bytes) does "
       "not fit in the file (72 bytes)"},
      {cut,
       "[D.TLK] claims 2 string entries, but their table (70 bytes) does not fit in the file "
       "(54 bytes)"},
      {negative,
       "[D.TLK] claims 4294967295 string entries, but their table (111669149688 bytes) "
       "does not fit in the file (72 bytes)"},
  };
  for (const auto& c : cases) {
    auto f = failure_of([&] { tlk::load_tlk(rs, "D.TLK", c.bytes); });
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.console, "ERROR unmarshaling TLK file [D.TLK]");
  }
}

TEST(Tlk, DisplayForms) {
  // The sound appears in brackets only when there is one, and the one-line form drops line ends
  // without putting a space in their place. 1 << 40 has only zeros in its low 32 bits: cut to an
  // int it would wrongly show entry 0.
  struct {
    std::int64_t strref;
    std::string display;
    std::string one_line;
  } cases[] = {
      {1, "~Hello~ [HELLO01]", "~Hello~ [HELLO01]"},
      {0, "~<NO TEXT>~", "~<NO TEXT>~"},
      {2, "~Two\r\nlines~", "~Twolines~"},
      {3, "~~ [EIGHTCHR]", "~~ [EIGHTCHR]"},
      {-1, "<Invalid Strref -1>", "<Invalid Strref -1>"},
      {4, "<Invalid Strref 4>", "<Invalid Strref 4>"},
      {1LL << 40, "<Invalid Strref 1099511627776>", "<Invalid Strref 1099511627776>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tlk::display_string(sample_table, c.strref), c.display);
    EXPECT_EQ(tlk::display_string_one_line(sample_table, c.strref), c.one_line);
    EXPECT_EQ(tlk::display_string_if_loaded(&sample_table, c.strref), c.display);
    // Without a table the result is empty even for numbers that are invalid in any case.
    EXPECT_EQ(tlk::display_string_if_loaded(nullptr, c.strref), "");
  }
  // Line-end characters go one by one, in whatever order or number they come, not just as CR LF
  // pairs.
  tlk::tlk_table runs = {text("a\n\r\n\rb\r")};
  EXPECT_EQ(tlk::display_string_one_line(runs, 0), "~ab~");
}

// Records the entries in rising order, which the index insists on.
tlk::text_index index_of(const tlk::tlk_table& t) {
  tlk::text_index index;
  for (std::size_t i = 0; i < t.size(); ++i) tlk::record(index, t[i].text, static_cast<int>(i));
  return index;
}

tlk::literal_text literal(std::string male, std::string male_sound, std::string female,
                          std::string female_sound) {
  return {std::move(male), std::move(male_sound), std::move(female), std::move(female_sound)};
}

TEST(Tlk, FindExistingStringComparesTheEntries) {
  // "Hi" is the male text of entries 0, 2, 3 and 4, tried from the newest. For "Hi" / "Hi" with
  // the female table, 4 fails on "Hola", 3 on "Hey" and 2 on its sound, which leaves 0.
  tlk::tlk_table male = {text("Hi"), text("Bye"), text("Hi", "S1"), text("Hi"), text("Hi")};
  tlk::tlk_table female = {text("Hi"), text("Bye"), text("Hi", "S1"), text("Hey"), text("Hola")};
  tlk::text_index index = index_of(male);
  struct {
    tlk::literal_text string;
    bool with_female;
    int expected;  // -1: not found
  } cases[] = {
      {literal("Hi", "", "Hi", ""), false, 4},  // the newest equal entry wins
      {literal("Hi", "", "Hey", ""), true, 3},  // the female text decides
      {literal("Hi", "", "Hi", ""), true, 0},
      {literal("Hi", "", "Nope", ""), true, -1},
      {literal("Hi", "S1", "Hi", "S1"), true, 2},  // the sound counts too
      {literal("Hi", "S2", "Hi", "S2"), false, -1},
      {literal("hi", "", "hi", ""), false, -1},  // comparisons are case-sensitive
      {literal("Bye", "", "Bye", ""), true, 1},
      {literal("Absent", "", "Absent", ""), false, -1},
  };
  for (const auto& c : cases) {
    // A null female table means that only the male text and sound are compared.
    const tlk::tlk_table* f = c.with_female ? &female : nullptr;
    if (c.expected < 0)
      EXPECT_THROW(tlk::find_existing_string(c.string, male, f, index), not_found)
          << c.string.male_text;
    else
      EXPECT_EQ(tlk::find_existing_string(c.string, male, f, index), c.expected)
          << c.string.male_text << " / " << c.string.female_text;
  }
}

TEST(Tlk, FindExistingStringSkipsStaleAndForeignCandidates) {
  tlk::tlk_table male = {text("A"), text("B"), text("A")};
  tlk::text_index index;
  tlk::record(index, "A", 0);
  tlk::record(index, "B", 1);
  tlk::record(index, "A", 2);
  male[2].text = "changed";    // replaced after indexing: must not be returned for "A"
  tlk::record(index, "A", 7);  // beyond the table
  // The candidates are 7, 2 and 0: the first lies outside the table, the second no longer reads
  // "A", so the oldest is returned.
  EXPECT_EQ(tlk::find_existing_string(literal("A", "", "A", ""), male, nullptr, index), 0);
  // A female table shorter than the male one matches nothing past its end.
  tlk::tlk_table short_female = {text("A")};
  male = {text("A"), text("A")};
  index = index_of(male);
  // Candidate 1 equals the male text but has no female entry, so the search goes on to 0.
  EXPECT_EQ(tlk::find_existing_string(literal("A", "", "A", ""), male, &short_female, index), 0);
}

TEST(Tlk, TextIndexYieldsNewestFirstAndRefusesDisorder) {
  tlk::text_index index;
  for (int s : {0, 3, 4, 9}) tlk::record(index, "same", s);
  tlk::record(index, "other", 10);
  std::vector<int> seen;
  // The walk ends as soon as the callback returns true, and that is then its result; returning
  // false visits all the candidates.
  EXPECT_FALSE(tlk::for_each_candidate(index, "same", [&](int s) {
    seen.push_back(s);
    return false;
  }));
  EXPECT_EQ(seen, (std::vector<int>{9, 4, 3, 0}));
  EXPECT_TRUE(tlk::for_each_candidate(index, "same", [](int s) { return s == 4; }));
  EXPECT_FALSE(tlk::for_each_candidate(index, "never", [](int) { return true; }));

  // Numbers must rise strictly across the whole index, not for each text: the last "same" was 9,
  // yet 10 is refused because "other" has taken it.
  EXPECT_THROW(tlk::record(index, "same", 10), failure);
  EXPECT_THROW(tlk::record(index, "same", 2), failure);
  EXPECT_THROW(tlk::record(index, "x", -1), failure);
  tlk::clear(index);
  EXPECT_FALSE(tlk::for_each_candidate(index, "same", [](int) { return true; }));
  tlk::record(index, "same", 0);  // after clearing, numbering starts again
  EXPECT_TRUE(tlk::for_each_candidate(index, "same", [](int s) { return s == 0; }));
}

TEST(Tlk, EntriesOfALiteral) {
  // One literal gives a male and a female entry, each with its own sound, both with flags 7 and
  // with volume and pitch 0.
  auto [m, f] = tlk::tlk_entries_of(literal("He", "HSND", "She", "SSND"));
  EXPECT_EQ(m, full_entry(7, "HSND", 0, 0, "He"));
  EXPECT_EQ(f, full_entry(7, "SSND", 0, 0, "She"));
}

}  // namespace
}  // namespace orvan
