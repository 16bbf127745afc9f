// The driver's side of the installer: reading TP2 files and the install log with the parse
// routine, the operations handed to the installer, and the TP2 queue of the run order.
#include "driver/install.hpp"

#include <map>
#include <memory>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "dialog/tra.hpp"
#include "driver/d_files.hpp"
#include "installer/journal.hpp"
#include "installer/tp.hpp"
#include "installer/tp_log.hpp"
#include "installer/tp_parser.hpp"
#include "platform/platform.hpp"
#include "script/baf.hpp"
#include "syntax/parse.hpp"

namespace orvan::driver {

tp::tp_file parse_tp2_file(orvan::run& r, const std::string& name) {
  return syntax::parse_file(r, name, "parsing .tp2 files",
                            [](syntax::source& src) { return tp::parse_tp2(src); });
}

void read_install_log(orvan::run& r, tp::installer_state& state) {
  const char* name = tp::install_log_file;
  state.log.clear();
  state.log_unreadable = false;
  if (!r.files->status(name, nullptr)) {
    // Nothing has been installed yet: only the warning, without a loading error.
    util::log_or_print(r, "WARNING: parsing log [%s]: %s\n", name, "no such file");
    return;
  }
  try {
    state.log = tp::log_of_lines(syntax::parse_file(
        r, name, "parsing .log files", [](syntax::source& src) { return tp::parse_log(src); }));
  } catch (const std::exception& e) {
    util::log_or_print(r, "WARNING: parsing log [%s]: %s\n", name, describe(e).c_str());
    state.log.clear();
    state.log_unreadable = true;
  }
}

tp::operations installer_operations(load::game& game, tra::translations& translations,
                                    dc::compiler& d_compiler) {
  tp::operations ops;
  orvan::run& r = *game.run;
  // Each TP2 file is parsed once per run: an uninstall walks back through every component
  // installed after its target, and the re-install pass installs each again, all from the
  // same few files.
  auto parsed = std::make_shared<std::map<std::string, tp::tp_file>>();
  ops.parse_tp2_file = [&r, parsed](const std::string& name) -> const tp::tp_file& {
    auto it = parsed->find(name);
    if (it == parsed->end()) it = parsed->emplace(name, parse_tp2_file(r, name)).first;
    return it->second;
  };
  // Texts of the files the installer has parsed resolve against the run's tables and game.
  ops.load_tra_file = [&game, &translations](const std::string& file) {
    tra::load_tra_file(*game.run, tra::resolver{&translations, &game}, file);
  };
  ops.parse_script_text = [&game, &translations](const std::string& name, const std::string& text) {
    return baf::parse_script_text(game, tra::resolver{&translations, &game}, name, text);
  };
  ops.compile_baf_to_override = [&game, &translations](const std::string& file) {
    baf::compile_baf_to_override(game, tra::resolver{&translations, &game}, file);
  };
  ops.parse_d_file = [&game, &translations, &d_compiler](const std::string& file) {
    parse_d_file(d_compiler, translations, game, file);
  };
  ops.process_d_files = [&translations, &d_compiler](load::game& g, const std::string& dir) {
    process_d_files(d_compiler, translations, g, dir);
  };
  ops.reset_d = [&d_compiler] { dc::reset_d(d_compiler); };
  return ops;
}

void recover_installation(load::game& game, tra::translations& translations,
                          dc::compiler& d_compiler, tp::installer_state& state,
                          std::function<void()> save_string_tables) {
  read_install_log(*game.run, state);
  tp::operations ops = installer_operations(game, translations, d_compiler);
  ops.save_string_tables = std::move(save_string_tables);
  tp::recover_installation(game, translations, ops, state);
  // Strings the journal added to the tables come before this run's new ones.
  translations.next = std::max(translations.next, static_cast<std::int64_t>(game.dialog.size()));
}

void install_tp2_queue(load::game& game, tra::translations& translations, dc::compiler& d_compiler,
                       tp::installer_state& state, const std::vector<std::string>& queue,
                       std::function<void()> save_string_tables) {
  orvan::run& r = *game.run;
  tp::operations ops = installer_operations(game, translations, d_compiler);
  ops.save_string_tables = std::move(save_string_tables);
  for (const std::string& file : queue) {
    if (util::file_size(*r.files, file) <= 0) continue;
    try {
      const tp::tp_file& script = ops.parse_tp2_file(file);
      tp::run_installer(game, translations, ops, state, file, script);
    } catch (const std::exception& e) {
      util::report_and_rethrow(r, "problem parsing TP file [" + file + "]", e);
    }
  }
}

}  // namespace orvan::driver
