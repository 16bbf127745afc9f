// The installer at scale: a generated game of BG2 size (40,000 resources in archives, 80,000
// strings, the BG2-like IDS tables, 200 compiled scripts) and a generated mod of 200
// components that copy and patch 2,000 resources, compile 500 D files and extend the 200
// scripts. The built program installs every component, then uninstalls the first one
// (which removes the 199 later ones and installs them again). Each run is printed beside
// the time to copy the bytes it wrote as plain files.
//
//   install_bench [--small] [--components N] [--keep DIR]
//
// --components N gives the mod N components (10 copies each, 2.5 D files each, one script
// extended each), to see that the times grow with the work and no faster.
// --small runs a tiny configuration of the same shape (for a smoke test); --keep leaves the
// game in DIR and a copy of it as installed in DIR-installed, for profiling: in a copy of
// that, perf record -g build/orvan bench.tp2 --tlkout DIALOG.TLK < answers, the answers
// being A, U and 199 times N, one a line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"
#include "sample_game/large_game.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/scripts.hpp"
#include "sample_game/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace orvan;

namespace {

struct shape {
  int archives, per_archive, strings, components, copies_per_component, scripts;
  int d_files;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The script every component extends: one block, different for each.
std::string game_script(int n) {
  sample::bcs_block b;
  b.triggers.push_back(sample::bcs_trigger{.id = 0x400F, .param1 = n, .string1 = "GLOBALbs_bench"});
  b.responses.push_back(sample::bcs_response{100, {sample::bcs_action{.id = 30, .int1 = n}}});
  return sample::encode_bcs({b}, false);
}

std::string d_file(int n) {
  std::string name = util::format("BD%05d", n);
  std::string d = "BEGIN " + name + "\n";
  for (int s = 0; s < 6; ++s) {
    d += util::format("IF ~%s~ THEN BEGIN s%d\n", s == 0 ? "NumTimesTalkedTo(0)" : "", s);
    d += util::format("  SAY ~Bench dialogue %d, state %d: %s~\n", n, s,
                      s % 2 ? "a line said in many dialogues" : "a line of its own");
    d += util::format("  IF ~~ THEN REPLY @%d GOTO s%d\n", 1000 + s, (s + 1) % 6);
    d += util::format(
        "  IF ~Global(\"bd_%d\",\"GLOBAL\",%d)~ THEN REPLY ~Leave %d.~ DO "
        "~SetGlobal(\"bd_%d\",\"GLOBAL\",1)~ EXIT\n",
        n, s, s, n);
    d += "END\n";
  }
  return d;
}

std::string baf_file(int n) {
  return util::format(
      "IF\n  Global(\"bench_%d\",\"GLOBAL\",0)\nTHEN\n  RESPONSE #100\n"
      "    SetGlobal(\"bench_%d\",\"GLOBAL\",1)\n    DisplayStringHead(Myself,@%d)\n"
      "    Continue()\nEND\n",
      n, n, 2000 + n % 10);
}

// Writes the mod: bench.tp2 and bench/ with its D, BAF and TRA files.
void write_mod(const std::string& game, const shape& s, const sample::large_game_desc& g) {
  std::string tp2 =
      "BACKUP ~bench/backup~\nAUTHOR ~bench@example.org~\n"
      "LANGUAGE ~English~ ~english~ ~bench/english/setup.tra~\n";
  std::string tra;
  for (int i = 0; i < 6; ++i)
    tra += util::format("@%d = ~A reply of the bench, %d.~\n", 1000 + i, i);
  for (int i = 0; i < 10; ++i) tra += util::format("@%d = ~A script line %d.~\n", 2000 + i, i);
  std::size_t resource = 0;
  int d = 0;
  for (int c = 0; c < s.components; ++c) {
    tra += util::format("@%d = ~Bench component %d~\n", c + 1, c);
    tp2 += util::format("BEGIN @%d\n", c + 1);
    for (int k = 0; k < s.copies_per_component; ++k) {
      // Item-like resources of the plain archives, in index order.
      const std::string& name = g.names[resource++ % g.names.size()];
      tp2 += util::format(
          "  COPY_EXISTING ~%s~ ~override~ SAY 0x08 ~Bench name %d~ "
          "WRITE_LONG 0x10 %d\n",
          name.c_str(), c % 50, c);
    }
    int here = (c * s.d_files) / s.components;
    int next = ((c + 1) * s.d_files) / s.components;
    if (next > here) {
      tp2 += "  COMPILE";
      for (; d < next; ++d) {
        tp2 += util::format(" ~bench/d/bd%05d.d~", d);
        sample::write_file(game + util::format("/bench/d/bd%05d.d", d), d_file(d));
      }
      tp2 += "\n";
    }
    tp2 += util::format("  EXTEND_BOTTOM ~bs%05d.bcs~ ~bench/baf/bs%05d.baf~\n", c % s.scripts, c);
    sample::write_file(game + util::format("/bench/baf/bs%05d.baf", c), baf_file(c));
  }
  sample::write_file(game + "/bench.tp2", tp2);
  sample::write_file(game + "/bench/english/setup.tra", tra);
  sample::make_directories(game + "/bench/backup");
}

struct run_figures {
  double seconds = 0;      // wall-clock
  double cpu_seconds = 0;  // user and system time of the program, less sensitive to load
  int exit_code = 0;
};

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6 +
         static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
}

run_figures run_installer(const std::string& game, const std::string& options,
                          const std::string& input) {
  sample::write_file(game + "/.stdin", input);
  std::string command =
      "cd " + platform::quote_for_shell(game) + " && " + platform::quote_for_shell(ORVAN_BINARY) +
      " bench.tp2 --tlkout DIALOG.TLK --log bench.debug " + options + " <.stdin >.stdout 2>&1";
  auto t = std::chrono::steady_clock::now();
  double cpu = children_cpu_seconds();
  run_figures f;
  f.exit_code = platform::run_shell(command);
  f.seconds = seconds_since(t);
  f.cpu_seconds = children_cpu_seconds() - cpu;
  return f;
}

// Every file of the game directory with its modification time, outside the mod's sources.
struct snapshot_entry {
  std::string path;
  fs::file_time_type time;
  std::uintmax_t size;
};
std::vector<snapshot_entry> snapshot(const std::string& game) {
  std::vector<snapshot_entry> out;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), game).generic_string();
    if (rel.rfind("bench/d/", 0) == 0 || rel.rfind("bench/baf/", 0) == 0 || rel[0] == '.' ||
        rel == "bench.debug")
      continue;
    out.push_back({e.path().string(), e.last_write_time(), e.file_size()});
  }
  return out;
}

// The files written (new or with a new time) since the snapshot `before`.
std::vector<snapshot_entry> written_since(const std::vector<snapshot_entry>& before,
                                          const std::string& game) {
  std::vector<snapshot_entry> out;
  for (const auto& e : snapshot(game)) {
    bool same = false;
    for (const auto& b : before)
      if (b.path == e.path) {
        same = b.time == e.time;
        break;
      }
    if (!same) out.push_back(e);
  }
  return out;
}

// Copies the files into a scratch directory, as plain reads and writes; the time taken.
double raw_copy(const std::vector<snapshot_entry>& files, std::uintmax_t* bytes) {
  sample::temp_dir scratch;
  *bytes = 0;
  auto t = std::chrono::steady_clock::now();
  int n = 0;
  for (const auto& f : files) {
    std::string data = sample::read_file(f.path);
    *bytes += data.size();
    std::FILE* out = std::fopen((scratch / std::to_string(n++)).c_str(), "wb");
    if (!out || std::fwrite(data.data(), 1, data.size(), out) != data.size() ||
        std::fclose(out) != 0)
      throw std::runtime_error("raw copy: cannot write into " + scratch.path);
  }
  return seconds_since(t);
}

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The run beside the raw copy of the files it wrote, in wall-clock and in processor time
// (user and system; less sensitive to a loaded machine).
void report(const char* label, const run_figures& run, const std::vector<snapshot_entry>& files,
            double aim) {
  std::uintmax_t bytes = 0;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  double raw = raw_copy(files, &bytes);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  double raw_cpu = seconds_of(after.ru_utime) + seconds_of(after.ru_stime) -
                   seconds_of(before.ru_utime) - seconds_of(before.ru_stime);
  std::printf(
      "%-30s %6.3f s (cpu %6.3f s), %5zu files, %5.1f MB written; raw copy %6.3f s "
      "(cpu %6.3f s) = %4.1fx (cpu %4.1fx)",
      label, run.seconds, run.cpu_seconds, files.size(), static_cast<double>(bytes) / 1e6, raw,
      raw_cpu, run.seconds / raw, raw_cpu > 0 ? run.cpu_seconds / raw_cpu : 0.0);
  if (aim > 0) std::printf(" (aim: within %.0fx)", aim);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool small = false;
  int components = 200;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--small")
      small = true;
    else if (a == "--components" && i + 1 < argc)
      components = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep" && i + 1 < argc)
      keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--small] [--components N] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }
  shape s = small ? shape{2, 100, 500, 6, 3, 6, 9}
                  : shape{40, 1000, 80000, components, 10, 200, components * 5 / 2};
  try {
    sample::temp_dir dir;
    std::string game = keep.empty() ? dir / "game" : keep;
    auto t = std::chrono::steady_clock::now();
    sample::large_game_desc g = sample::large_game(s.archives, s.per_archive, s.strings);
    g.game.archives.push_back({.stored_name = "data\\Scripts.bif"});
    for (int n = 0; n < s.scripts; ++n)
      g.game.resources.push_back({.name = util::format("BS%05d", n),
                                  .ext = "BCS",
                                  .bytes = game_script(n),
                                  .where = sample::in_archive{"data\\Scripts.bif"}});
    auto ids = platform::list_directory(sample::default_ids_dir());
    for (const auto& n : ids ? *ids : std::vector<std::string>{}) {
      auto [base, ext] = util::split_extension(n);
      if (util::upper(ext) == "IDS")
        g.game.resources.push_back({.name = util::upper(base),
                                    .ext = "IDS",
                                    .bytes = sample::read_file(sample::default_ids_dir() + "/" + n),
                                    .where = sample::in_archive{"data\\Scripts.bif"}});
    }
    sample::write_game(g.game, game);
    write_mod(game, s, g);
    std::printf(
        "game: %zu resources, %zu strings; mod: %d components, %d copies, %d D files, "
        "%d scripts extended (generated in %.1f s)\n",
        g.game.resources.size(), g.game.dialog.size(), s.components,
        s.components * s.copies_per_component, s.d_files, s.components, seconds_since(t));

    auto before = snapshot(game);
    run_figures install = run_installer(game, "--yes", "");
    auto installed = written_since(before, game);
    std::string log = sample::read_file(game + "/Orvan.log");
    int lines = 0;
    for (char ch : log) lines += ch == '\n';
    if (install.exit_code != 0 || lines != 3 + s.components) {
      std::fprintf(stderr, "the install did not record every component (exit %d)\n%s",
                   install.exit_code, log.c_str());
      return 1;
    }
    report("install, every component", install, installed, 0);
    // For profiling the uninstall: the installed game, kept beside.
    if (!keep.empty()) fs::copy(game, keep + "-installed", fs::copy_options::recursive);

    // [A]sk about the installed ones, [U]ninstall the first, no change for the others.
    std::string answers = "A\nU\n";
    for (int c = 1; c < s.components; ++c) answers += "N\n";
    before = snapshot(game);
    run_figures uninstall = run_installer(game, "", answers);
    auto rewritten = written_since(before, game);
    log = sample::read_file(game + "/Orvan.log");
    if (uninstall.exit_code != 0 ||
        log.find("// Recently Uninstalled: ~bench.tp2~ #0 #0") == std::string::npos) {
      std::fprintf(stderr, "the uninstall did not remove the first component\n%s", log.c_str());
      return 1;
    }
    report("uninstall the first component", uninstall, rewritten, 2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERROR: %s\n", e.what());
    return 1;
  }
  return 0;
}
