// The installation journal read back as a killed run leaves it: every record written whole
// reads back, and a record cut short at any byte, or changed since, ends what is read.
#include "installer/journal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/backups.hpp"
#include "common/run.hpp"
#include "game/sample_support.hpp"
#include "platform/file_system.hpp"

namespace orvan::tp {
namespace {

// A journal of one installation, one rollback and one removal, with two strings and a
// changed entry (texts with blanks and line ends in them).
std::string written_journal() {
  platform::memory_fs m;
  platform::file_system fs = platform::in_memory(m);
  orvan::run r;
  r.files = &fs;
  installer_state state;
  load::game g;
  g.run = &r;
  g.dialog = {tlk::tlk_entry{}, tlk::tlk_entry{}};
  tra::translations tr;
  tr.added = {{tlk::literal_text{"a new\nline", "SND", "une\nligne", ""}, 2},
              {tlk::literal_text{"two words", "", "two words", ""}, 3}};
  tp_file script;
  operations ops;
  tp_env env{g, tr, ops, state, "my mod.tp2", script};
  load::open_string_journal(g);
  load::set_string(g, 1, tlk::tlk_entry{7, "S", 1, 2, "changed one"}, tlk::tlk_entry{});
  journal_begin(r, state, "my mod.tp2", 0, 0, "bk/0");
  journal_installed(env, 0);
  journal_begin(r, state, "my mod.tp2", 0, 1, "bk/1");
  journal_failed(r, state, "my mod.tp2", 1);
  journal_removing(r, state, "other.tp2", 4, "ob/4", true);
  journal_removed(r, state, "other.tp2", 4, true);
  return m.files.at(journal_file);
}

TEST(Journal, RecordsReadBackAsWritten) {
  std::optional<journal_contents> j = read_journal(written_journal());
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->base, "");  // no log yet
  EXPECT_EQ(j->unread, 0u);
  ASSERT_EQ(j->records.size(), 6u);
  const journal_record& installed = j->records[1];
  EXPECT_EQ(installed.kind, "installed");
  EXPECT_EQ(installed.tp2_name, "my mod.tp2");
  ASSERT_EQ(installed.adds.size(), 2u);
  EXPECT_EQ(installed.adds[0].first.male_text, "a new\nline");
  EXPECT_EQ(installed.adds[0].first.female_text, "une\nligne");
  EXPECT_EQ(installed.adds[0].second, 2);
  ASSERT_EQ(installed.changes.size(), 1u);
  EXPECT_EQ(installed.changes[0].strref, 1u);
  EXPECT_EQ(installed.changes[0].male.text, "changed one");
  EXPECT_EQ(j->records[2].set_dir, "bk/1");
  EXPECT_EQ(j->records[3].kind, "failed");
  EXPECT_TRUE(j->records[4].temporary);
  EXPECT_EQ(j->records[5].kind, "removed");
}

// Cut at every byte, the journal reads back the records wholly before the cut; a byte
// changed inside a record ends the reading just before it.
TEST(Journal, ARecordCutShortOrChangedEndsWhatIsRead) {
  const std::string text = written_journal();
  const std::vector<journal_record> full = read_journal(text)->records;
  const std::size_t all = full.size();
  std::size_t last = 0;
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::optional<journal_contents> j = read_journal(text.substr(0, cut));
    if (!j) {
      EXPECT_EQ(last, 0u) << "cut at " << cut;  // only before the base record is whole
      continue;
    }
    // What is read is the records before the cut, each whole, and what follows them.
    EXPECT_GE(j->records.size(), last) << "cut at " << cut;
    for (std::size_t i = 0; i < j->records.size(); ++i) {
      EXPECT_EQ(j->records[i].kind, full[i].kind) << "cut at " << cut;
      EXPECT_EQ(j->records[i].adds.size(), full[i].adds.size()) << "cut at " << cut;
    }
    // Without the part it did not read, the text reads the same, all of it.
    std::optional<journal_contents> kept = read_journal(text.substr(0, cut - j->unread));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->unread, 0u) << "cut at " << cut;
    EXPECT_EQ(kept->records.size(), j->records.size()) << "cut at " << cut;
    last = j->records.size();
  }
  EXPECT_EQ(last, all);
  for (std::size_t at : {text.find("installed"), text.find("failed"), text.rfind("removed")}) {
    std::string changed = text;
    changed[at + 2] ^= 0x20;
    std::optional<journal_contents> j = read_journal(changed);
    ASSERT_TRUE(j.has_value());
    EXPECT_LT(j->records.size(), all);
    EXPECT_GT(j->unread, 0u);
  }
}

// The seeds of the fuzz targets of both readers read whole, so that fuzzing starts from
// records that mean something.
TEST(Journal, TheFuzzSeedsReadWhole) {
  const std::string seeds = std::string(ORVAN_SOURCE_DIR) + "/fuzz/seeds/";
  std::optional<journal_contents> j =
      read_journal(sample::read_file(seeds + "journal/interrupted"));
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->unread, 0u);
  EXPECT_EQ(j->records.size(), 8u);
  std::optional<util::set_record> rec =
      util::read_set_record(platform::disk(), seeds + "set_record/three_files");
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->owner, "mymod.tp2");
  EXPECT_EQ(rec->files.size(), 3u);
}

}  // namespace
}  // namespace orvan::tp
