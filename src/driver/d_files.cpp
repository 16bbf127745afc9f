#include "driver/d_files.hpp"

#include <variant>

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/stats.hpp"
#include "dialog/dlg.hpp"
#include "driver/driver.hpp"
#include "script/baf.hpp"
#include "syntax/parse.hpp"

namespace orvan::driver {

namespace {

orvan::run& run_of(load::game& g) {
  if (!g.run) throw failure("the game context belongs to no run");
  return *g.run;
}

}  // namespace

namespace {

// The text kept in the dialogue for a checked trigger or action text: as written, with its
// translation references and texts replaced by their string numbers, which the game reads.
template <typename Compile>
dgram::script_check text_check(baf::compile_env env, orvan::run* r, Compile compile) {
  return [env, r, compile](std::string_view text,
                           const syntax::text_position& at) -> std::optional<std::string> {
    std::vector<baf::resolved_text> resolved;
    baf::compile_env with = env;
    with.resolved = &resolved;
    syntax::source src = syntax::text_in_file(*r, at, std::string(text));
    compile(src, with);
    if (resolved.empty()) return std::nullopt;
    return baf::with_strrefs(text, resolved);
  };
}

}  // namespace

dgram::parse_options d_parse_options(dc::compiler& c, tra::translations& tr, load::game& g) {
  tra::resolver texts{&tr, &g, nullptr};
  dgram::parse_options o = dc::parse_options_for(c, texts);
  baf::compile_env env;
  env.game = &g;
  env.texts = texts;
  env.insert_missing_parens = false;
  orvan::run* r = &run_of(g);
  // An error in a text is reported at its line and column in the D file.
  o.check_triggers = text_check(env, r, [](syntax::source& src, const baf::compile_env& e) {
    baf::compile_baf_triggers(src, e);
  });
  o.check_actions = text_check(env, r, [](syntax::source& src, const baf::compile_env& e) {
    baf::compile_baf_actions(src, e);
  });
  return o;
}

void parse_d_file(dc::compiler& c, tra::translations& tr, load::game& g, const std::string& file) {
  try {
    dgram::parse_options o = d_parse_options(c, tr, g);
    std::vector<dgram::d_action> actions =
        syntax::parse_file(run_of(g), file, "parsing .d files",
                           [&](syntax::source& src) { return dgram::parse_d(src, o); });
    dc::queue_actions(c, std::move(actions));
  } catch (...) {
    dc::reset_d(c);
    throw;
  }
}

namespace {

// A COPY_TRANS left unexpanded (a copy of a state whose own copy came later) cannot be
// written; it is found before any file is opened, so existing files stay as they were.
void check_no_copy_left(const dlg::dlg& d) {
  for (const dlg::dlg_state& s : d.states)
    for (const dlg::dlg_transition& t : s.transitions)
      if (std::holds_alternative<dlg::Copy>(t.next)) throw failure("unresolved COPY_TRANS");
}

}  // namespace

void process_d_files(dc::compiler& c, tra::translations& tr, load::game& g,
                     const std::string& output_dir) {
  if (c.pending.empty()) return;
  try {
    stats::time(run_of(g), "process .D files", [&] { dc::compile_pending(c, tr, g); });
  } catch (const std::exception& e) {
    dc::reset_d(c);
    util::report_and_rethrow(run_of(g), "problem processing D files", e);
  }
  // Every dialogue is checked before the first one is written.
  for (int pass = 0; pass < 2; ++pass) {
    for (dc::table_entry& e : c.table) {
      std::string path = output_dir + "/" + e.name + ".DLG";
      try {
        if (pass == 0) {
          check_no_copy_left(e.dialogue);
          continue;
        }
        platform::out_file out = util::open_for_writing(run_of(g), path, true);
        dlg::save_dlg(run_of(g), e.dialogue, out);
      } catch (const std::exception& x) {
        dc::reset_d(c);
        util::report_and_rethrow(run_of(g), "problem saving [" + path + "]", x);
      }
    }
  }
  dc::reset_d(c);
}

}  // namespace orvan::driver
