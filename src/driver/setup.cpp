#include "driver/setup.hpp"

#include <optional>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "game/load.hpp"

namespace orvan::driver {

namespace {

// Setup programs at most this many seconds older than the running one are left alone.
constexpr double update_margin = 60.0;

// With its fraction: two copies written within the same second are of the same age.
std::optional<double> modification_time(const std::string& path) {
  auto st = platform::status(path);
  if (!st) return std::nullopt;
  return st->mtime;
}

}  // namespace

std::vector<std::string> tp2_candidates(const std::string& base) {
  std::vector<std::string> candidates = {base + ".TP2"};
  std::string_view rest = base;
  if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  auto dash = rest.find('-');
  if (dash != std::string_view::npos) {
    std::string_view second = rest.substr(dash + 1);
    // Cuts at the next dash, so SETUP-MYMOD-EXTRA gives MYMOD. Without another dash, find returns
    // npos and substr keeps the whole rest.
    second = second.substr(0, second.find('-'));
    candidates.push_back(std::string(second) + ".TP2");
  }
  return candidates;
}

std::optional<std::string> choose_tp2(const platform::file_system& fs, const std::string& base) {
  // An empty file counts as absent: if SETUP-MYMOD.TP2 has 0 bytes, the search goes on to
  // MYMOD.TP2.
  for (const std::string& tp2 : tp2_candidates(base))
    if (util::file_size(fs, tp2) > 0) return tp2;
  return std::nullopt;
}

int update_setup_programs(orvan::run& r, const std::string& own) {
  std::optional<double> own_time = modification_time(own);
  if (!own_time) throw failure("cannot read the modification time of [" + own + "]");
  util::log_or_print(r, "[%s] this file time = %g\n", own.c_str(), *own_time);
  auto entries = platform::list_directory(".");
  if (!entries) return 0;
  const std::string own_format = platform::executable_format(own);
  std::optional<std::string> own_bytes;  // read for the first update, reused for the others
  int updated = 0;
  for (const std::string& entry : *entries) {
    if (!platform::is_setup_program(entry, own_format)) continue;
    std::optional<double> time = modification_time(entry);
    if (!time) break;  // the listing ends here
    util::log_or_print(r, "[%s] file time = %g\n", entry.c_str(), *time);
    // With an own time of 1000, a program dated 940 is kept and one dated 939 is replaced. A newer
    // program gives a negative difference and is kept, and so is this program's own entry, whose
    // difference is 0.
    if (*own_time - *time <= update_margin) continue;
    // A failure costs only this entry: it is logged as a warning and the loop goes on. If reading
    // the own file failed, own_bytes is still empty and the next older entry tries the read again.
    try {
      if (!own_bytes) own_bytes = r.files->read(own);
      util::write_backed_up(r, entry, *own_bytes);
      util::log_or_print(r, "\tUpdated [%s]\n", entry.c_str());
      ++updated;
    } catch (const std::exception& e) {
      util::log_and_print(r, "WARNING: could not update [%s]: %s\n", entry.c_str(),
                          describe(e).c_str());
    }
  }
  if (updated > 0)
    util::log_and_print(r, "(Updated %d other Setup files to this version of Orvan)\n", updated);
  return updated;
}

void prepare_setup_mode(settings& s, const std::string& base) {
  s.pause = true;
  s.tlk_out = "dialog.tlk";
  s.ftlk_out = "dialogf.tlk";
  s.game_settings.dialog_override = "dialog.tlk";
  s.game_settings.dialogf_override = "dialogf.tlk";
  util::init_log(s.run, base + ".DEBUG");
  // The running program's own file is the executable the system reports: the name it was
  // started by may be found through PATH (another file of that name may lie in the current
  // directory), or lack the .exe on Windows.
  try {
    update_setup_programs(s.run, platform::executable_path());
  } catch (const std::exception& e) {
    // Without its own file's time nothing can be compared: the mod is still installed.
    util::log_and_print(s.run, "WARNING: no setup program updated: %s\n", describe(e).c_str());
  }
  if (std::optional<std::string> tp2 = choose_tp2(*s.run.files, base)) {
    s.tp2_queue.insert(s.tp2_queue.begin(), *tp2);
    return;
  }
  util::log_and_print(
      s.run,
      "\n\n** ERROR ** [%s] not found.\nMake sure that you have unpacked the archive correctly "
      "and\nthat you are not trying to run this file from inside an archive.",
      tp2_candidates(base).front().c_str());
  // Nothing is installed: the run's exit status says so.
  s.failed = true;
}

}  // namespace orvan::driver
