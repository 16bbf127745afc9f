/*
 * Copies files into the game, patching them in memory on the way. A copy job is first expanded
 * into source and destination pairs, from patterns over the game's resource index or from
 * directory listings, and each file then goes through one sequence: load, read pass, constraints,
 * patches, backed-up write. The random variant loads every file before it writes any, then
 * shuffles the destinations with the generator in env.state. Exceptions are passed on, so files
 * written before a failure stay in place until the caller undoes them.
 */
#include "installer/tp_copy.hpp"

#include <type_traits>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/regexp.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "game/key.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_patch.hpp"
#include "platform/platform.hpp"

namespace orvan::tp {

// The name is upper-cased before it is split into base and extension, so the spelling in the
// script does not matter to the lookup.
std::string load_game_file(load::game& g, std::string_view file, load::on_miss miss) {
  auto [base, ext] = util::split_extension(util::upper(file));
  return load::load_resource(g, true, base, ext, miss).bytes;
}

// Both kinds of copy write through here, which is what puts their files in the backup set; a
// direct write would leave nothing to restore. The time spent counts as "saving files".
void write_game_file(tp_env& env, const std::string& path, std::string_view bytes) {
  orvan::run& r = *env.game.run;
  stats::time(r, "saving files", [&] {
    // Listed and backed up first; the new bytes go to a temporary file beside the target,
    // renamed over it when complete, so a failed write leaves the old file.
    util::write_backed_up(r, path, bytes);
  });
}

// Returns the names in the reverse of the index order, which also fixes the order in which the
// files are copied and logged.
std::vector<std::string> matching_resource_names(load::game& g, const std::string& pattern) {
  regexp::regex re = regexp::compile(pattern, true);
  std::vector<std::string> names = key::resource_names(g.key);
  std::vector<std::string> matches;
  regexp::budget b;  // one for the search of every name
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // The match is tried at position 0 only, so a pattern that fits just the middle of a name does
    // not select it.
    if (!regexp::match_at(re, *it, 0, b)) continue;
    // Names come from the game's index; only plain file names are written anywhere.
    if (!load::is_plain_file_name(*it)) {
      util::log_and_print(*g.run, "WARNING: skipping [%s]: not a plain resource name\n",
                          it->c_str());
      continue;
    }
    matches.push_back(std::move(*it));
  }
  return matches;
}

std::vector<std::pair<std::string, std::string>> regexp_pairs(load::game& g,
                                                              const std::string& pattern,
                                                              const std::string& directory) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto& name : matching_resource_names(g, pattern))
    pairs.emplace_back(name, directory + "/" + name);
  // With no match the pattern itself becomes the source, so the copy tries it as a literal name
  // instead of silently doing nothing. The result is therefore never empty.
  if (pairs.empty()) pairs.emplace_back(pattern, directory);
  return pairs;
}

namespace {

// Adds to the log which file and action a patch error belongs to, then rethrows the original
// exception, so the action still fails and the caller never reaches its write.
void patch_or_report(tp_env& env, std::string& contents, const std::vector<tp_patch>& patches,
                     const std::string& source, const std::string& destination,
                     const char* action) {
  try {
    apply_patches(env, contents, patches);
  } catch (const std::exception& e) {
    util::log_and_print(*env.game.run, "ERROR: [%s] -> [%s] Patching Failed (%s) (%s)\n",
                        source.c_str(), destination.c_str(), action, describe(e).c_str());
    throw;
  }
}

}  // namespace

// Constraints are joined by AND and checked in order: the first that fails logs its reason and
// ends the check, and an empty list holds. A false result is no error; the caller just leaves that
// file out.
bool copy_constraints_hold(tp_env& env, std::string_view contents,
                           const std::vector<tp_constraint>& constraints, const std::string& source,
                           const std::string& destination) {
  const char* s = source.c_str();
  const char* d = destination.c_str();
  for (const auto& c : constraints) {
    bool holds = std::visit(
        util::overloaded{
            [&](const constraint_if& k) {
              if (contains_text(contents, k.text)) return true;
              util::log_only(*env.game.run,
                             "Not copying [%s] to [%s] because it does NOT contain [%s]\n", s, d,
                             k.text.c_str());
              return false;
            },
            [&](const constraint_unless& k) {
              if (!contains_text(contents, k.text)) return true;
              util::log_only(*env.game.run,
                             "Not copying [%s] to [%s] because it DOES contain [%s]\n", s, d,
                             k.text.c_str());
              return false;
            },
            [&](const constraint_if_size_is& k) {
              if (static_cast<std::int64_t>(contents.size()) == k.size) return true;
              util::log_only(*env.game.run,
                             "Not copying [%s] to [%s] because size is %zu, NOT %lld\n", s, d,
                             contents.size(), static_cast<long long>(k.size));
              return false;
            },
            [&](const constraint_if_eval& k) {
              // Evaluated against env, not against the contents directly. Any nonzero value holds,
              // negative ones included.
              std::int32_t v = eval_expr(env, *k.value);
              if (v != 0) return true;
              util::log_only(*env.game.run,
                             "Not copying [%s] to [%s] because condition evaluates to %ld\n", s, d,
                             static_cast<long>(v));
              return false;
            },
        },
        c);
    if (!holds) return false;
  }
  return true;
}

void copy_one(tp_env& env, bool from_game, const std::string& source,
              const std::string& destination, const std::vector<tp_patch>& patches,
              const std::vector<tp_constraint>& constraints) {
  std::string contents =
      from_game ? load_game_file(env.game, source) : util::load_file(*env.game.run, source);
  // Must come before the constraints, so that what this pass leaves in env is there when an
  // IF_EVAL constraint is evaluated.
  read_pass(env, contents, patches);
  // The constraints see the bytes as loaded: a size or text test is not affected by the patches
  // applied below.
  if (!copy_constraints_hold(env, contents, constraints, source, destination)) return;
  patch_or_report(env, contents, patches, source, destination, "COPY");
  // An existing directory as destination receives the file under its source name: "mymod/a.itm" to
  // "override" writes "override/a.itm". Anything else is taken as the full path of the target
  // file.
  std::string path = util::is_directory(*env.game.run->files, destination)
                         ? destination + "/" + util::file_name_part(source)
                         : destination;
  write_game_file(env, path, contents);
  util::log_only(*env.game.run, "Copied [%s] to [%s]\n", source.c_str(), path.c_str());
}

void copy_files(tp_env& env, const copy_spec& job) {
  util::log_and_print(*env.game.run, "Copying %zu file(s) ...\n", job.file_pairs.size());
  std::vector<std::pair<std::string, std::string>> pairs;
  if (job.use_regexp)
    for (const auto& [pattern, dir] : job.file_pairs) {
      // Every pattern is expanded before the first copy. A name that matches two patterns appears
      // twice and is copied twice, in pattern order.
      auto matched = regexp_pairs(env.game, pattern, dir);
      pairs.insert(pairs.end(), matched.begin(), matched.end());
    }
  const auto& todo = job.use_regexp ? pairs : job.file_pairs;
  for (const auto& [source, destination] : todo) {
    if (!util::is_directory(*env.game.run->files, source)) {
      copy_one(env, job.from_game, source, destination, job.patches, job.constraints);
      continue;
    }
    // A directory: each of its files in the order the system lists them, subdirectories
    // skipped. A file that fails to copy fails the action like any other.
    auto entries = platform::list_directory(source);
    // Without a listing there is nothing to copy for this pair, and the loop goes on with the next
    // one.
    if (!entries) continue;
    for (const std::string& e : *entries) {
      if (e == "." || e == ".." || util::is_directory(*env.game.run->files, source + "/" + e))
        continue;
      // For a directory source the destination is taken as a directory too, and each file keeps
      // its name below it.
      copy_one(env, job.from_game, source + "/" + e, destination + "/" + e, job.patches,
               job.constraints);
    }
  }
}

namespace {

// Sorts the half-open range [from, to) with a coin toss in place of a comparison, which yields a
// shuffle. scratch must be at least as long as items. Three items split into [0,1) and [1,3): the
// right half costs one draw and the final merge one or two, so the number of draws varies with the
// outcome.
void merge_sort(std::vector<std::string>& items, std::vector<std::string>& scratch,
                std::size_t from, std::size_t to, std::mt19937& random) {
  // Zero or one item is already in order and uses up no random number.
  if (to - from < 2) return;
  std::size_t mid = from + (to - from) / 2;
  merge_sort(items, scratch, from, mid, random);
  merge_sort(items, scratch, mid, to, random);
  std::size_t i = from, j = mid, k = from;
  while (i < mid && j < to) {
    // Asked to compare the left element with the right one: "greater" (lowest bit 0) puts
    // the right one first.
    bool greater = (random() & 1U) == 0;
    scratch[k++] = std::move(greater ? items[j++] : items[i++]);
  }
  while (i < mid) scratch[k++] = std::move(items[i++]);
  while (j < to) scratch[k++] = std::move(items[j++]);
  // The merged run goes back into items because the calling level merges from there, not from
  // scratch.
  for (std::size_t n = from; n < to; ++n) items[n] = std::move(scratch[n]);
}

}  // namespace

// The result is a permutation of the input: nothing is lost or repeated. It depends only on the
// input order and the generator's state, and it advances that state for later users.
std::vector<std::string> random_shuffle(std::vector<std::string> items, std::mt19937& random) {
  std::vector<std::string> scratch(items.size());
  merge_sort(items, scratch, 0, items.size(), random);
  return items;
}

void copy_random(tp_env& env, const act_copy_random& a) {
  util::log_and_print(*env.game.run, "Randomizing %zu file(s) ...\n", a.files.size());
  std::vector<std::string> contents;
  contents.reserve(a.files.size());
  // All sources are loaded before anything is written. The destinations are the same names in
  // another order, so loading inside the write loop could pick up a file this action has just
  // replaced.
  for (const auto& f : a.files) contents.push_back(load_game_file(env.game, f));
  std::vector<std::string> destinations;
  destinations.reserve(a.files.size());
  for (const auto& f : a.files) destinations.push_back("override/" + f);
  // Only the destinations are shuffled; contents[i] still belongs to a.files[i]. With files A and
  // B and destinations swapped, A's bytes go to override/B and B's to override/A. A file may also
  // draw its own name.
  destinations = random_shuffle(std::move(destinations), env.state.random);
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    // Run per file, directly before its patches, so the values read come from the file being
    // patched and not from the one before it.
    read_pass(env, contents[i], a.patches);
    patch_or_report(env, contents[i], a.patches, a.files[i], destinations[i], "COPY_RANDOM");
    write_game_file(env, destinations[i], contents[i]);
    util::log_only(*env.game.run, "Copied [%s] to [%s]\n", a.files[i].c_str(),
                   destinations[i].c_str());
  }
}

void perform(tp_env& env, const act_copy& a) {
  copy_files(env, a.job);
}

void perform(tp_env& env, const act_copy_random& a) {
  copy_random(env, a);
}

}  // namespace orvan::tp
