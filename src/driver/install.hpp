// The driver's side of the installer: TP2 files and the install log read through the parse
// routine, the operations the installer is given, and the TP2 queue of the run order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/run.hpp"
#include "dialog/dc.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::driver {

// Parses a TP2 file under the label "parsing .tp2 files".
tp::tp_file parse_tp2_file(orvan::run& r, const std::string& name);
// Reads Orvan.log into the state. A missing or unreadable log warns and leaves the log empty;
// an unreadable one is also marked so that it is never written over.
void read_install_log(orvan::run& r, tp::installer_state& state);
// The operations for the installer; their texts resolve against the tables and the game.
// D files go through the run's dialogue compiler, BAF files through the BAF compiler.
tp::operations installer_operations(load::game& game, tra::translations& translations,
                                    dc::compiler& d_compiler);
// Reads the install log and completes what the journal of an interrupted run records
// (tp::recover_installation), before anything else of the run uses the string tables.
// save_string_tables, when given, is the installer's (see tp::operations).
void recover_installation(load::game& game, tra::translations& translations,
                          dc::compiler& d_compiler, tp::installer_state& state,
                          std::function<void()> save_string_tables = {});
// Runs the installer over each TP2 file of the queue (a file of size 0, or one that cannot
// be examined, is skipped), the log having been read by recover_installation.
void install_tp2_queue(load::game& game, tra::translations& translations, dc::compiler& d_compiler,
                       tp::installer_state& state, const std::vector<std::string>& queue,
                       std::function<void()> save_string_tables = {});

}  // namespace orvan::driver
