// The lock of the game directory and the installation journal.
//
// An installer run holds the lock (Orvan.lock beside Orvan.log, held with the system's file
// lock, so a killed run releases it) from before it reads the game until it ends; a second
// run waits a few seconds for it, then stops before reading or writing anything.
//
// Orvan.log is written when a TP2 file is done. In between, the journal (Orvan.journal)
// records, as it happens, what the log does not yet say: a component whose installation
// begins (with its backup set), one installed (with the strings it added to the string
// tables and the entries it changed), one rolled back, a removal that begins, ends or fails.
// Each record is added in one write with a hash of its bytes, and the records that a
// component's commit or a removal depends on are made durable first; a record cut short, and
// everything after it, is not read back. The journal names the log it continues (by the
// hash of its bytes), so a journal whose log has been written since is left unread.
//
// The next installer run reads a journal left by a run that was killed: it adds the
// recorded components to the log and their strings to the tables, puts back the files of a
// component whose installation had begun, completes a removal that had begun (components
// removed for the time being are installed again at the end of that run), then writes the
// tables and the log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// Beside Orvan.log, in the current directory.
inline constexpr const char* lock_file = "Orvan.lock";
inline constexpr const char* journal_file = "Orvan.journal";

// How long a run waits for another one to release the lock.
inline constexpr double lock_wait_seconds = 5;

// Takes the lock of the game directory for the rest of the run (into state.lock), waiting up
// to `wait_seconds` while another run holds it; fails, naming the lock, when it is still held
// then or cannot be taken.
void lock_installation(orvan::run& r, installer_state& state,
                       double wait_seconds = lock_wait_seconds);

// The records. Each is added to the journal before what it announces (begin, removing) or
// after what it confirms (installed, failed, removed, kept); a failure to add one fails.
void journal_begin(orvan::run& r, installer_state& state, const std::string& tp2_name, int language,
                   int k, const std::string& set_dir);
// Component k of the environment's script is installed, with the strings of the run not yet
// recorded and the entries of the string tables its journal changed.
void journal_installed(tp_env& env, int k);
void journal_failed(orvan::run& r, installer_state& state, const std::string& tp2_name, int k);
void journal_removing(orvan::run& r, installer_state& state, const std::string& tp2_name, int k,
                      const std::string& set_dir, bool temporary);
void journal_removed(orvan::run& r, installer_state& state, const std::string& tp2_name, int k,
                     bool temporary);
void journal_kept(orvan::run& r, installer_state& state, const std::string& tp2_name, int k);

// The journal as read back: the hash of the log it continues (empty for none), its records
// in order, and how many bytes follow the last record read back (a record cut short or
// changed since, and everything after it, is not read).
struct recorded_change {
  std::size_t strref = 0;
  tlk::tlk_entry male;
  std::optional<tlk::tlk_entry> female;
};
struct journal_record {
  std::string kind;  // begin, installed, failed, removing, removed, kept, pending
  std::string tp2_name;
  int language = 0;
  int component = 0;
  std::string set_dir;
  bool temporary = false;
  std::vector<std::pair<tlk::literal_text, int>> adds;  // of "installed"
  std::vector<recorded_change> changes;
};
struct journal_contents {
  std::string base;
  std::vector<journal_record> records;
  std::size_t unread = 0;
};
// nullopt when the text is not a journal (its first line or its first record does not read).
std::optional<journal_contents> read_journal(std::string_view text);

// Completes what the journal of an interrupted run records (see above), once state.log
// holds Orvan.log as read. Fails, before changing anything, when the log could not be read
// or the string tables do not hold what the journal says was added to them.
void recover_installation(load::game& game, tra::translations& translations, const operations& ops,
                          installer_state& state);

// Writes the string tables (ops.save_string_tables), then Orvan.log (never listed in a
// backup set), then the journal anew: removed, unless components removed for the time being
// are still to be installed again, or installations that could not be rolled back are still
// to be put back, which it then names.
void save_installation(orvan::run& r, tra::translations& translations, installer_state& state,
                       const operations& ops);

}  // namespace orvan::tp
