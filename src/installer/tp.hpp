// The installation driver: runs one parsed TP2 script against the game. It chooses the
// language and loads its translations, decides for every component whether to install,
// re-install, uninstall or skip it (by asking, by --yes / --uninstall, or by one high-level
// menu answer), installs each chosen component under its own backup set and rolls it back
// when an action fails, re-installs the components an uninstall had to remove temporarily,
// and writes the install log.
#pragma once

#include <string>
#include <vector>

#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

enum class component_decision { Install, Uninstall, Skip, Ask };

// The whole dialogue for one TP2 file; tp2_name is the key of its components in the log.
// Failures of single components are reported and handled here; a failure outside the
// component loop (the language's TRA files, a component name without a translation, the end
// of standard input at the language question) propagates.
// A run stopped by a signal (platform::interruption) rolls back the component in progress,
// asks nothing more, writes the string tables and the log, and then fails with "stopped by
// SIGINT" (or SIGTERM).
void run_installer(load::game& game, tra::translations& translations, const operations& ops,
                   installer_state& state, const std::string& tp2_name, const tp_file& script);

// The summary printed at the very end of the run: each component something became of, once,
// with what became of it last: "\nSUCCESSFULLY INSTALLED [%s]\n", then "\nREMOVED [%s]\n",
// "\nSKIPPED [%s]\n", "\nFAILED TO INSTALL [%s]\n", "\nFAILED TO REMOVE [%s]\n", each
// group newest first.
std::vector<std::string> end_of_run_messages(const installer_state& state);
// Whether some component's last outcome in the run is a failure, or a component of the log
// could not be installed again after the removals.
bool any_component_failed(const installer_state& state);

}  // namespace orvan::tp
