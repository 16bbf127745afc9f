// The install log Orvan.log: reading its lines into memory, its text, the queries on it,
// and the names of TP2 files as the log compares them. Writing it is the journal's
// (installer/journal), restoring a component's files the uninstall's (installer/uninstall).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/run.hpp"
#include "installer/tp_ast.hpp"
#include "installer/tp_env.hpp"

namespace orvan::tp {

// The log's file, in the current directory (the game directory).
inline constexpr const char* install_log_file = "Orvan.log";

// "Installed", "Temporarily_Uninstalled", "Permanently_Uninstalled".
const char* status_word(component_status s);

// The key under which the log knows a TP2 file: "\" read as "/", leading "./" parts left
// out, letters upper-cased. "roadwarden.tp2", "./roadwarden.tp2" and "ROADWARDEN.TP2" (as
// Setup mode gives it) name one mod; so do "mods\a.tp2" and "mods/a.tp2".
std::string tp2_key(std::string_view name);
bool same_tp2_name(std::string_view a, std::string_view b);
// Whether a TP2 name can be written in the log so that it reads back: it may not hold
// both a tilde and a double quote, nor a line end.
bool loggable_tp2_name(std::string_view name);

// The log as read from disk: every line an Installed entry.
install_log log_of_lines(const std::vector<log_line>& lines);

// The text written to Orvan.log. An entry still temporarily uninstalled has no line; each one
// is reported with "Internal Error: saving a log with temporarily uninstalled module".
std::string install_log_text(orvan::run& r, const install_log& log);

// Some entry for (tp2_name, n) that is not permanently uninstalled.
bool already_installed(const install_log& log, const std::string& tp2_name, int n);
// Some entry for (tp2_name, n) that is temporarily uninstalled.
bool temporarily_uninstalled(const install_log& log, const std::string& tp2_name, int n);
// "%s %d %d %s" for every entry, oldest first, to the debug log (or the console).
void dump_install_log(orvan::run& r, const install_log& log);

}  // namespace orvan::tp
