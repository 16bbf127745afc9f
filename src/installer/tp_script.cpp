// COMPILE (D files and BAF scripts into the game) and EXTEND_TOP / EXTEND_BOTTOM (compiled
// blocks added to existing scripts), through the operations the command-line driver
// supplies (which resolve the texts of what they parse against the run's translation
// tables and the game). The translation tables they push do not outlive them, also when they
// fail.
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_copy.hpp"
#include "installer/tp_patch.hpp"
#include "script/bcs.hpp"

namespace orvan::tp {

namespace {

// A pushed copy of the top translation table, popped when the scope ends.
struct table_scope {
  tra::translations& tr;
  explicit table_scope(tra::translations& t) : tr(t) { tra::push_copy_of_top(tr); }
  ~table_scope() { tra::pop_table(tr); }
  table_scope(const table_scope&) = delete;
  table_scope& operator=(const table_scope&) = delete;
};

template <typename F>
const F& need(const F& op, const char* name) {
  if (!op) throw failure(std::string(name) + " is not available");
  return op;
}

// Every "%s" of a path replaced by the chosen language's directory.
std::string with_language(const tp_env& env, const std::string& path) {
  if (!env.language) return path;
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 's') {
      out += env.language->lang_dir;
      ++i;
    } else {
      out += path[i];
    }
  }
  return out;
}

void load_using(tp_env& env, const std::vector<std::string>& files) {
  for (const auto& f : files)
    need(env.ops.load_tra_file, "loading TRA files")(with_language(env, f));
}

void extend(tp_env& env, const extend_spec& job, bool at_top) {
  util::log_and_print(*env.game.run, "Extending game scripts ...\n");
  std::vector<std::string> targets;
  if (job.use_regexp) targets = matching_resource_names(env.game, job.target);
  if (targets.empty()) targets.push_back(job.target);
  table_scope tables(env.translations);
  load_using(env, job.using_);
  std::string text = util::load_file(*env.game.run, job.source);
  try {
    read_pass(env, text, job.patches);
    apply_patches(env, text, job.patches);
  } catch (const std::exception&) {
    util::log_and_print(*env.game.run, "ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n",
                        job.source.c_str(), job.target.c_str());
    throw;
  }
  const auto& parse = need(env.ops.parse_script_text, "parsing scripts");
  bcs::script added = parse(job.source, text);
  for (const auto& t : targets) {
    bcs::script old = parse(t, load_game_file(env.game, t));
    bcs::script combined = at_top ? added : old;
    const bcs::script& rest = at_top ? old : added;
    combined.insert(combined.end(), rest.begin(), rest.end());
    write_game_file(env, "override/" + t, bcs::bcs_text(combined, env.game.has_subrace_ids));
    util::log_or_print(*env.game.run, "Extended script [%s] with [%s]\n", t.c_str(),
                       job.source.c_str());
  }
}

}  // namespace

void perform(tp_env& env, const act_compile& a) {
  util::log_and_print(*env.game.run, "Compiling %zu dialogues/scripts ...\n", a.files.size());
  table_scope tables(env.translations);
  load_using(env, a.using_);
  bool queued_d = false;
  for (const auto& f : a.files) {
    table_scope file_tables(env.translations);
    auto [base, ext] = util::split_extension(util::file_name_part(f));
    for (const auto& flag : env.script.flags)
      if (const auto* auto_tra = std::get_if<flag_auto_tra>(&flag))
        need(env.ops.load_tra_file,
             "loading TRA files")(with_language(env, auto_tra->path) + "/" + base + ".TRA");
    if (util::upper(ext) == "BAF") {
      need(env.ops.compile_baf_to_override, "compiling BAF scripts")(f);
    } else {
      need(env.ops.parse_d_file, "compiling D files")(f);
      queued_d = true;
    }
  }
  util::log_and_print(*env.game.run, "Processing %zu dialogues/scripts ...\n", a.files.size());
  // The dialogue compiler has work only when D files were queued.
  if (queued_d) need(env.ops.process_d_files, "compiling D files")(env.game, "override");
}

void perform(tp_env& env, const act_extend_top& a) {
  extend(env, a.job, true);
}

void perform(tp_env& env, const act_extend_bottom& a) {
  extend(env, a.job, false);
}

}  // namespace orvan::tp
