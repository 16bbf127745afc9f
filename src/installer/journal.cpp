/*
 * Makes installations and removals recoverable when a run is cut short. Each step of a component
 * becomes a hashed record in a journal whose first record names, by hash, the log it builds on.
 * save_installation writes the string tables, then the log, then drops the journal or starts it
 * anew with what is still unfinished. recover_installation replays a journal left behind, and must
 * run before new records are added, since it sets the log hash that a new journal names. The
 * journal's text is also kept in installer_state, so that it can be written out whole after a
 * failed append.
 */
#include "installer/journal.hpp"

#include <chrono>
#include <map>
#include <thread>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/records.hpp"
#include "common/text.hpp"
#include "installer/tp_log.hpp"
#include "installer/uninstall.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

using util::log_and_print;
using util::log_or_print;

// ---- the lock ----

void lock_installation(orvan::run& r, installer_state& state, double wait_seconds) {
  // A lock already held is kept, so a second call does not wait on this run's own lock.
  if (state.lock) return;
  // A steady clock, so that a change of the system time neither shortens nor prolongs the wait.
  auto started = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    bool busy = false;
    std::string why;
    std::shared_ptr<void> held = r.files->lock(lock_file, &busy, &why);
    if (held) {
      state.lock = std::move(held);
      return;
    }
    // Only a busy lock is worth waiting for; other failures end the wait at once.
    if (!busy) throw failure(util::format("cannot lock [%s]: %s", lock_file, why.c_str()));
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Tested after an attempt, so a wait of 0 still tries once. With 0.1 the lock is tried about
    // every 50 ms, until a try fails at 0.1 seconds or later.
    if (waited >= wait_seconds) {
      log_and_print(r,
                    "ERROR: another installation is still running in this game directory: [%s] "
                    "is locked by it. Nothing was read or changed; run this again once it has "
                    "ended.\n",
                    lock_file);
      throw reported_failure(util::format("[%s] is locked by another installation", lock_file));
    }
    if (!told) {
      log_and_print(r,
                    "Another installation is running in this game directory ([%s] is locked): "
                    "waiting for it to end ...\n",
                    lock_file);
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---- records ----

namespace {

// Text that starts otherwise is not read as a journal, and recover_installation then removes the
// file.
constexpr std::string_view journal_header = "orvan installation journal 1\n";

// One record as it is written: the hash of its text, a blank, its text.
std::string framed(const std::string& payload) {
  // read_journal counts on the hash being 16 characters long, with the record's text starting at
  // the 17th byte after it begins.
  return util::hash_text(payload) + " " + payload;
}

// Without a log the hash is written as an empty text, which is also what recover_installation
// compares with when there is no log.
std::string base_record(const std::optional<std::string>& log_hash) {
  std::string p = "base";
  util::append_text(p, log_hash ? *log_hash : std::string());
  p += '\n';
  return framed(p);
}

// Adds one record (its text, line end included), first starting the journal for the log as
// it is on disk; with `durable`, makes it durable before returning.
void add_record(orvan::run& r, installer_state& state, const std::string& payload, bool durable) {
  journal_state& j = state.journal;
  const platform::file_system& fs = *r.files;
  std::string record = framed(payload);
  // The length to return to if writing fails, so that `contents` does not keep a record whose
  // caller was told it failed.
  std::size_t before = j.contents.size();
  // The whole journal is written for the first record and after a failed append. Appending behind
  // a torn record would lose the new one, because read_journal stops at the first record it cannot
  // read.
  bool anew = !j.started || j.rewrite;
  if (!j.started) j.contents = std::string(journal_header) + base_record(state.log_hash);
  j.contents += record;
  try {
    if (anew)
      util::write_file_atomically(fs, journal_file, j.contents);
    else
      fs.append(journal_file, record);
  } catch (const std::exception& e) {
    // What reached the disk may end in a part of the record: the next record writes the
    // journal anew.
    if (!j.started) {
      // Back to nothing, so the next attempt builds the header and base record again from the log
      // hash of that time.
      j.contents.clear();
    } else {
      j.contents.resize(before);
      j.rewrite = true;
    }
    throw failure(util::format("cannot add to [%s]: %s", journal_file, describe(e).c_str()));
  }
  j.started = true;
  j.rewrite = false;
  // The directory is synced with the file, since the atomic write may just have put a new file
  // under this name.
  if (durable) {
    if (auto why = fs.sync({journal_file, "."}))
      throw failure(util::format("cannot make [%s] durable: %s", journal_file, why->c_str()));
  }
}

// Leaves the line open, because some kinds add fields after the component. The name comes first in
// every kind, as read_fields reads it before it looks at the kind.
std::string component_payload(const char* kind, const std::string& tp2_name, int k) {
  std::string p = kind;
  util::append_text(p, tp2_name);
  util::append_number(p, k);
  return p;
}

// The order must stay that of read_entry, since the fields carry no names.
void append_entry(std::string& p, const tlk::tlk_entry& e) {
  util::append_number(p, e.flags);
  util::append_text(p, e.sound);
  util::append_number(p, e.volume);
  util::append_number(p, e.pitch);
  util::append_text(p, e.text.view());
}

// "begin" and "pending" records, which a journal written anew repeats.
std::string begin_payload(const open_installation& o) {
  std::string p = "begin";
  util::append_text(p, o.tp2_name);
  util::append_number(p, o.language);
  util::append_number(p, o.component);
  util::append_text(p, o.set_dir);
  return p + "\n";
}

// No set directory is recorded: on recovery the entry only returns to the log in memory as
// temporarily uninstalled.
std::string pending_payload(const log_entry& e) {
  std::string p = "pending";
  util::append_text(p, e.tp2_name);
  util::append_number(p, e.language);
  util::append_number(p, e.component);
  return p + "\n";
}

// Changes memory only; callers write the closing record first, so a failed write leaves the
// component open.
void forget_open(journal_state& j, const std::string& tp2_name, int k) {
  std::erase_if(j.open, [&](const open_installation& o) {
    return o.component == k && same_tp2_name(o.tp2_name, tp2_name);
  });
}

}  // namespace

void journal_begin(orvan::run& r, installer_state& state, const std::string& tp2_name, int language,
                   int k, const std::string& set_dir) {
  open_installation o{tp2_name, language, k, set_dir};
  // Made durable with the first backup copy or the commit, whichever comes first: before
  // either, nothing of the component that a power cut could leave behind is an original.
  add_record(r, state, begin_payload(o), false);
  // Entered only once the record is written. save_installation repeats the begin record of each
  // component still listed here when it starts a new journal.
  state.journal.open.push_back(std::move(o));
}

// Writes one durable record with all that is needed to redo the component's effect on the string
// tables: the strings added since the last record, then the entries changed in place.
// recover_installation can then finish the log entry without installing the component again.
void journal_installed(tp_env& env, int k) {
  orvan::run& r = *env.game.run;
  journal_state& j = env.state.journal;
  const auto& added = env.translations.added;
  std::string p = "installed";
  util::append_text(p, env.tp2_name);
  util::append_number(p, env.language_number);
  util::append_number(p, k);
  // With 10 strings recorded and 12 added, the strings at 10 and 11 go in under a count of 2. The
  // minimum keeps the subtraction below from wrapping if the list has become shorter.
  std::size_t from = std::min(j.recorded_strings, added.size());
  util::append_number(p, static_cast<std::int64_t>(added.size() - from));
  for (std::size_t i = from; i < added.size(); ++i) {
    const auto& [text, strref] = added[i];
    util::append_number(p, strref);
    util::append_text(p, text.male_text);
    util::append_text(p, text.male_sound);
    util::append_text(p, text.female_text);
    util::append_text(p, text.female_sound);
  }
  // The entries changed in place, each once, as they are now.
  std::vector<std::size_t> changed;
  // The string journal supplies only the strrefs. Its entries are the old values, while the record
  // needs those in the tables now, so an entry changed twice is written once with its last value.
  if (env.game.journal)
    for (const load::string_change& c : env.game.journal->changes)
      if (std::find(changed.begin(), changed.end(), c.strref) == changed.end())
        changed.push_back(c.strref);
  const load::game& g = env.game;
  util::append_number(p, static_cast<std::int64_t>(changed.size()));
  for (std::size_t strref : changed) {
    util::append_number(p, static_cast<std::int64_t>(strref));
    append_entry(p, g.dialog[strref]);
    // The female table may be absent or shorter. The 1 or 0 tells the reader whether a second
    // entry follows.
    bool female = g.dialogf && strref < g.dialogf->size();
    util::append_number(p, female ? 1 : 0);
    if (female) append_entry(p, (*g.dialogf)[strref]);
  }
  p += '\n';
  // The count and the open list change only after this returns: if it throws, the strings are
  // still counted as unrecorded and the component is still open.
  add_record(r, env.state, p, true);
  j.recorded_strings = added.size();
  forget_open(j, env.tp2_name, k);
}

// Closes a begin record. If this record is lost, recovery finds the installation still open and
// has restore_set put it back again.
void journal_failed(orvan::run& r, installer_state& state, const std::string& tp2_name, int k) {
  add_record(r, state, component_payload("failed", tp2_name, k) + "\n", false);
  forget_open(state.journal, tp2_name, k);
}

void journal_removing(orvan::run& r, installer_state& state, const std::string& tp2_name, int k,
                      const std::string& set_dir, bool temporary) {
  // The set directory and the flag let recovery carry the removal through with the same resulting
  // status.
  std::string p = component_payload("removing", tp2_name, k);
  util::append_text(p, set_dir);
  util::append_number(p, temporary ? 1 : 0);
  p += '\n';
  // Not synced: until the set is emptied, which follows a sync, the removal can be done again.
  add_record(r, state, p, false);
}

void journal_removed(orvan::run& r, installer_state& state, const std::string& tp2_name, int k,
                     bool temporary) {
  // The set directory is not repeated: recovery takes it from the matching removing record.
  std::string p = component_payload("removed", tp2_name, k);
  util::append_number(p, temporary ? 1 : 0);
  p += '\n';
  // Durable with the next commit's sync of the journal: until then a set emptied already
  // has nothing left to put back.
  add_record(r, state, p, false);
}

// Closes a removing record without changing the component's status, so the log keeps it as it was.
void journal_kept(orvan::run& r, installer_state& state, const std::string& tp2_name, int k) {
  add_record(r, state, component_payload("kept", tp2_name, k) + "\n", false);
}

// ---- reading the journal back ----

namespace {

// Reads the fields in the order append_entry writes them. An entry counts only if all five read.
std::optional<tlk::tlk_entry> read_entry(util::record_reader& in) {
  auto flags = in.number();
  auto sound = in.field_text();
  auto volume = in.number();
  auto pitch = in.number();
  auto text = in.field_text();
  if (!flags || !sound || !volume || !pitch || !text) return std::nullopt;
  tlk::tlk_entry e;
  e.flags = static_cast<int>(*flags);
  e.sound = std::string(*sound);
  e.volume = static_cast<std::int32_t>(*volume);
  e.pitch = static_cast<std::int32_t>(*pitch);
  e.text = std::string(*text);
  return e;
}

// The fields of one record after its keyword; nullopt when they do not read.
std::optional<journal_record> read_fields(std::string_view kind, util::record_reader& in) {
  journal_record rec;
  rec.kind = std::string(kind);
  auto name = in.field_text();
  if (!name) return std::nullopt;
  rec.tp2_name = std::string(*name);
  // Reads one number into `out`, which keeps its value when the field does not read.
  auto number = [&](int& out) {
    auto n = in.number();
    if (n) out = static_cast<int>(*n);
    return n.has_value();
  };
  auto text = [&](std::string& out) {
    auto t = in.field_text();
    if (t) out = std::string(*t);
    return t.has_value();
  };
  int flag = 0;
  if (kind == "begin") {
    if (!number(rec.language) || !number(rec.component) || !text(rec.set_dir)) return std::nullopt;
  } else if (kind == "pending") {
    if (!number(rec.language) || !number(rec.component)) return std::nullopt;
  } else if (kind == "failed" || kind == "kept") {
    if (!number(rec.component)) return std::nullopt;
  } else if (kind == "removing") {
    if (!number(rec.component) || !text(rec.set_dir) || !number(flag)) return std::nullopt;
    rec.temporary = flag != 0;
  } else if (kind == "removed") {
    if (!number(rec.component) || !number(flag)) return std::nullopt;
    rec.temporary = flag != 0;
  } else if (kind == "installed") {
    int adds = 0, changes = 0;
    if (!number(rec.language) || !number(rec.component) || !number(adds) || adds < 0)
      return std::nullopt;
    // Nothing is reserved from the count, so a false count of 1,000,000 with two strings behind it
    // fails at the third string instead of claiming memory first.
    for (int i = 0; i < adds; ++i) {
      int strref = 0;
      tlk::literal_text t;
      if (!number(strref) || !text(t.male_text) || !text(t.male_sound) || !text(t.female_text) ||
          !text(t.female_sound))
        return std::nullopt;
      rec.adds.emplace_back(std::move(t), strref);
    }
    if (!number(changes) || changes < 0) return std::nullopt;
    for (int i = 0; i < changes; ++i) {
      recorded_change c;
      int strref = 0, female = 0;
      // A negative strref stops here, before it could be turned into a huge unsigned position.
      auto male = (number(strref) && strref >= 0) ? read_entry(in) : std::nullopt;
      if (!male || !number(female)) return std::nullopt;
      c.strref = static_cast<std::size_t>(strref);
      c.male = std::move(*male);
      if (female) {
        c.female = read_entry(in);
        if (!c.female) return std::nullopt;
      }
      rec.changes.push_back(std::move(c));
    }
  } else {
    // An unknown keyword makes the record unreadable, so read_journal stops there and leaves it
    // and the rest unread.
    return std::nullopt;
  }
  return rec;
}

// Appends the recorded strings to the tables, or finds them there already (the tables were
// written before the run ended); then sets the changed entries.
void apply_strings(load::game& g, const journal_record& rec) {
  // Strings are collected first and added together, so one that contradicts the table stops the
  // run before this record changes anything.
  std::vector<std::pair<tlk::literal_text, int>> to_add;
  for (const auto& [text, strref] : rec.adds) {
    std::size_t at = static_cast<std::size_t>(strref);
    if (strref >= 0 && at < g.dialog.size() && g.dialog[at].text == text.male_text &&
        g.dialog[at].sound == text.male_sound)
      continue;
    // A missing string must be the next one in line. With 100 entries, #100 and #101 fit as 100 +
    // 0 and 100 + 1; with 102 entries both were found above, and #105 fits neither way.
    if (strref < 0 || at != g.dialog.size() + to_add.size())
      throw failure(util::format(
          "the string table [%s] has %zu entries and does not hold string #%d that [%s] "
          "records for [%s] component %d: the table was changed since that run",
          g.dialog_path.c_str(), g.dialog.size(), strref, journal_file, rec.tp2_name.c_str(),
          rec.component));
    to_add.emplace_back(text, strref);
  }
  // Comes before the changes, because a changed entry may be one of those just added.
  if (!to_add.empty()) load::add_strings(g, to_add);
  for (const recorded_change& c : rec.changes) {
    if (c.strref >= g.dialog.size()) continue;
    // When no female entry was recorded, the male one is passed for both.
    load::set_string(g, static_cast<std::int64_t>(c.strref), c.male, c.female ? *c.female : c.male);
  }
}

// The newest entry of the component that is installed or removed for the time being.
log_entry* newest_entry(install_log& log, const std::string& tp2_name, int k) {
  // Counts down so that the last match wins, and an empty log ends at once. The result points into
  // the log, so it must be used before entries are added or erased.
  for (std::size_t i = log.size(); i-- > 0;)
    if (log[i].component == k && log[i].status != component_status::Permanently_Uninstalled &&
        same_tp2_name(log[i].tp2_name, tp2_name))
      return &log[i];
  return nullptr;
}

// A removal taken from its removing record. Recovery holds those not yet closed, and also
// completed ones whose sets may still need emptying.
struct open_removal {
  std::string tp2_name;
  int component = 0;
  std::string set_dir;
  bool temporary = false;
};

}  // namespace

// Reads as many intact records as there are from the start. A bad header or base record gives
// nullopt; a later record that does not read or whose hash differs ends the reading, and the
// records before it still count.
std::optional<journal_contents> read_journal(std::string_view text) {
  if (!text.starts_with(journal_header)) return std::nullopt;
  journal_contents j;
  std::size_t pos = journal_header.size();
  bool first = true;
  while (pos < text.size()) {
    // "HASH " then the record.
    if (text.size() - pos < 17 || text[pos + 16] != ' ') break;
    std::string_view hash = text.substr(pos, 16);
    util::record_reader in{text, pos + 17};
    auto kind = in.keyword();
    if (!kind) break;
    std::optional<journal_record> rec;
    std::string base;
    if (first) {
      // The first record must be the base one, as without it nothing tells which log the journal
      // belongs to.
      auto b = *kind == "base" ? in.field_text() : std::nullopt;
      if (!b) return std::nullopt;
      base = std::string(*b);
    } else {
      rec = read_fields(*kind, in);
      if (!rec) break;
    }
    if (!in.end()) break;
    // Checked last, because the record's length is known only once its fields are read. The hash
    // covers the text from after the blank through the line end, as framed() computed it.
    if (util::hash_text(text.substr(pos + 17, in.pos - pos - 17)) != hash) {
      if (first) return std::nullopt;
      break;
    }
    if (first)
      j.base = std::move(base);
    else
      j.records.push_back(std::move(*rec));
    first = false;
    // Moves on only past an accepted record, so `pos` stays at the start of the first bad one.
    // With 300 good bytes and 40 of a torn record, `unread` is 40.
    pos = in.pos;
  }
  if (first) return std::nullopt;
  j.unread = text.size() - pos;
  return j;
}

// Expects the log already read into state.log. It rejects an unreadable log, discards a journal
// made for another log, replays the records in memory, then deals with the files and saves.
// Records written on the way extend the same journal, so a recovery that is itself cut short can
// be taken up again.
void recover_installation(load::game& game, tra::translations& translations, const operations& ops,
                          installer_state& state) {
  orvan::run& r = *game.run;
  const platform::file_system& fs = *r.files;
  if (state.log_unreadable) {
    log_and_print(r,
                  "ERROR: [%s] exists but cannot be read, so nothing is installed or removed "
                  "and it is kept as it is. Mend the line it names (each line is ~TP2 FILE~ "
                  "#language #component), or move it away to start a new log (the components "
                  "it records then stay as they are, and cannot be uninstalled).\n",
                  install_log_file);
    throw reported_failure(util::format("[%s] cannot be read", install_log_file));
  }
  // Hashes the bytes on disk, as save_installation does after converting line ends; otherwise the
  // journal's base would not match.
  if (fs.status(install_log_file, nullptr))
    state.log_hash = util::hash_text(fs.read(install_log_file));
  else
    state.log_hash.reset();
  // A run killed in the middle of writing the log, the journal or a string table left its
  // temporary file here.
  sweep_temporaries(r, ".", &state.swept);
  if (!fs.status(journal_file, nullptr)) return;
  std::string text = fs.read(journal_file);
  std::optional<journal_contents> j = read_journal(text);
  if (!j || j->base != state.log_hash.value_or(std::string())) {
    // Written into the log already (the run ended before it could remove the journal), or
    // not a journal at all: nothing of it is taken.
    log_or_print(r, "[%s] is not for [%s] as it is: it is removed\n", journal_file,
                 install_log_file);
    if (auto why = fs.remove(journal_file); why && fs.status(journal_file, nullptr))
      throw failure(util::format("cannot remove [%s]: %s", journal_file, why->c_str()));
    return;
  }
  log_and_print(r, "[%s] records an installation that was interrupted: completing it\n",
                journal_file);
  // First what the records say, in memory only: a journal the string tables contradict
  // stops the run before anything is changed.
  std::vector<journal_record> opened;
  std::vector<open_removal> removals;
  // The sets of completed removals, not started anew since: the run may have ended before
  // it emptied them.
  std::vector<open_removal> removed_sets;
  install_log& log = state.log;
  for (const journal_record& rec : j->records) {
    // Generic, because journal records, removals and log entries all carry the two members it
    // compares.
    auto closes = [&](const auto& o) {
      return o.component == rec.component && same_tp2_name(o.tp2_name, rec.tp2_name);
    };
    if (rec.kind == "begin") {
      opened.push_back(rec);
      // The set may now hold the backups of the new installation, so it must no longer be emptied
      // as a leftover.
      std::erase_if(removed_sets, closes);
    } else if (rec.kind == "installed") {
      std::erase_if(opened, closes);
      apply_strings(game, rec);
      // The temporary entry gives way to a new one at the end: with A, B and C in the log and B
      // temporarily uninstalled, installing B gives A, C, B.
      std::erase_if(log, [&](const log_entry& e) {
        return e.status == component_status::Temporarily_Uninstalled && closes(e);
      });
      log.push_back({rec.tp2_name, rec.language, rec.component, component_status::Installed});
    } else if (rec.kind == "failed") {
      std::erase_if(opened, closes);
    } else if (rec.kind == "removing") {
      removals.push_back({rec.tp2_name, rec.component, rec.set_dir, rec.temporary});
    } else if (rec.kind == "removed" || rec.kind == "kept") {
      // Copied before the erase below, since only the removing record knows the set directory.
      for (const open_removal& o : removals)
        if (rec.kind == "removed" && closes(o)) removed_sets.push_back(o);
      std::erase_if(removals, closes);
      if (rec.kind == "removed")
        if (log_entry* e = newest_entry(log, rec.tp2_name, rec.component))
          e->status = rec.temporary ? component_status::Temporarily_Uninstalled
                                    : component_status::Permanently_Uninstalled;
    } else if (rec.kind == "pending") {
      log.push_back(
          {rec.tp2_name, rec.language, rec.component, component_status::Temporarily_Uninstalled});
    }
  }
  // Goes on with the journal on disk, less its unread tail. Left unstarted, the next record would
  // replace it with a new journal and lose the records just replayed. A cut tail makes the next
  // record write the file whole.
  state.journal.started = true;
  state.journal.contents = std::move(text);
  state.journal.contents.resize(state.journal.contents.size() - j->unread);
  state.journal.rewrite = j->unread > 0;
  // The next installed record starts after the strings known here.
  state.journal.recorded_strings = translations.added.size();
  // Then the files: the sets of completed removals are emptied, an installation that had
  // begun is put back, a removal that had begun is completed.
  for (const open_removal& o : removed_sets) {
    remove_set(r, o.set_dir, o.component);
    forget_set(r, o.set_dir, o.component);
  }
  for (const journal_record& o : opened) {
    log_and_print(r, "recovering an interrupted installation of [%s] component %d\n",
                  o.tp2_name.c_str(), o.component);
    // Success closes the installation as failed. Otherwise it goes back on the open list, so
    // save_installation repeats its begin record and the next run tries again.
    if (restore_set(r, o.set_dir, o.component, o.tp2_name, missing_list::is_done, &state.swept)) {
      journal_failed(r, state, o.tp2_name, o.component);
      forget_set(r, o.set_dir, o.component);
    } else {
      state.journal.open.push_back({o.tp2_name, o.language, o.component, o.set_dir});
    }
  }
  for (const open_removal& o : removals) {
    log_and_print(r, "completing the interrupted removal of [%s] component %d\n",
                  o.tp2_name.c_str(), o.component);
    // The removed record is written before the set is forgotten. If the run ends in between, the
    // next recovery finds a completed removal and deals with its set in the first loop.
    if (restore_set(r, o.set_dir, o.component, o.tp2_name, missing_list::fails, &state.swept)) {
      journal_removed(r, state, o.tp2_name, o.component, o.temporary);
      forget_set(r, o.set_dir, o.component);
      if (log_entry* e = newest_entry(log, o.tp2_name, o.component))
        e->status = o.temporary ? component_status::Temporarily_Uninstalled
                                : component_status::Permanently_Uninstalled;
    } else {
      // The removal did not succeed, so the log entry keeps its status.
      journal_kept(r, state, o.tp2_name, o.component);
    }
  }
  save_installation(r, translations, state, ops);
}

void save_installation(orvan::run& r, tra::translations& translations, installer_state& state,
                       const operations& ops) {
  const platform::file_system& fs = *r.files;
  // The log records only components whose strings are on disk: when the tables cannot be
  // written it stays as it was, and the journal keeps what it records.
  if (ops.save_string_tables) ops.save_string_tables();
  // Components removed for the time being stay out of the log. With A installed, B temporary and C
  // permanently uninstalled, A and C go to `logged` and B to `pending`, which the journal carries
  // on.
  install_log logged, pending;
  for (const log_entry& e : state.log)
    (e.status == component_status::Temporarily_Uninstalled ? pending : logged).push_back(e);
  // The log is text: the system's line ends, and its hash is that of the bytes on disk.
  std::string text = platform::text_mode(install_log_text(r, logged));
  // The log is written and synced before the journal is touched, as until then only the journal
  // holds the components finished since the last save.
  util::write_file_atomically(fs, install_log_file, text);
  if (auto why = fs.sync({install_log_file, "."}))
    throw failure(util::format("cannot make [%s] durable: %s", install_log_file, why->c_str()));
  state.log_hash = util::hash_text(text);
  journal_state& j = state.journal;
  // Strings up to here need no further record; the next installed record begins after them.
  j.recorded_strings = translations.added.size();
  // Nothing is unfinished, so no journal is needed. A failed removal matters only if the file is
  // still there.
  if (pending.empty() && j.open.empty()) {
    if (auto why = fs.remove(journal_file); why && fs.status(journal_file, nullptr))
      throw failure(util::format("cannot remove [%s]: %s", journal_file, why->c_str()));
    j = journal_state{};
    // Set again because the reset above cleared it; at 0 the next record would repeat every string
    // added so far.
    j.recorded_strings = translations.added.size();
  } else {
    // The base is the hash of the log just written, so recovery will accept this journal.
    // Installed and removed records are left out because the log now covers them; only pending and
    // open components are carried over.
    std::string contents = std::string(journal_header) + base_record(state.log_hash);
    for (const log_entry& e : pending) contents += framed(pending_payload(e));
    for (const open_installation& o : j.open) contents += framed(begin_payload(o));
    util::write_file_atomically(fs, journal_file, contents);
    if (auto why = fs.sync({journal_file, "."}))
      throw failure(util::format("cannot make [%s] durable: %s", journal_file, why->c_str()));
    j.started = true;
    j.rewrite = false;
    // Kept to match the file, so that later records can be appended or, after a failure, the whole
    // journal written again.
    j.contents = std::move(contents);
  }
}

}  // namespace orvan::tp
