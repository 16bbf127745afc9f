// BAF files for the installer: compiled under the parse routine and written into override
// as BCS with a backup, and the parse of a script text as BAF or BCS by its name. (The
// command line's BAF arguments: driver/conversions.hpp.)
#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "script/baf.hpp"
#include "syntax/parse.hpp"

namespace orvan::baf {

namespace {

std::string base_name_of(const std::string& file_name) {
  return std::string(util::split_path(file_name).stem);
}

}  // namespace

bcs::script compile_baf_file(orvan::run& r, const std::string& file_name, const compile_env& env) {
  return syntax::parse_file(r, file_name, "parsing .baf files",
                            [&](syntax::source& src) { return compile_baf(src, env); });
}

void compile_baf_to_override(load::game& g, const tra::resolver& texts,
                             const std::string& file_name) {
  orvan::run& r = *g.run;
  try {
    bcs::script s = compile_baf_file(r, file_name, compile_env{&g, texts});
    std::string target = "override/" + base_name_of(file_name) + ".bcs";
    util::write_backed_up(r, target, bcs::bcs_text(s, g.has_subrace_ids));
  } catch (const std::exception& e) {
    util::report_and_rethrow(r, "error compiling [" + file_name + "]", e);
  }
}

bcs::script parse_script_text(load::game& g, const tra::resolver& texts, const std::string& name,
                              std::string text) {
  orvan::run& r = *g.run;
  if (util::upper(util::split_extension(name).second) != "BAF")
    return bcs::parse_bcs(r, name, std::move(text));
  compile_env env{&g, texts};
  return syntax::parse_string(r, name, std::move(text), "parsing .baf files",
                              [&](syntax::source& src) { return compile_baf(src, env); });
}

}  // namespace orvan::baf
