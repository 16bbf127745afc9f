/*
 * Keeps the install log as a list of entries: it builds the list from parsed lines, turns it back
 * into the text of the log file, and answers whether a component is in it. Names are compared
 * through a normalised key, so different spellings of one path find the same entry. The key serves
 * comparison only; entries keep and write the name as given.
 */
#include "installer/tp_log.hpp"

#include "common/output.hpp"
#include "common/text.hpp"

namespace orvan::tp {

using util::log_and_print;
using util::log_or_print;

const char* status_word(component_status s) {
  switch (s) {
    case component_status::Installed:
      return "Installed";
    case component_status::Temporarily_Uninstalled:
      return "Temporarily_Uninstalled";
    case component_status::Permanently_Uninstalled:
      return "Permanently_Uninstalled";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

std::string tp2_key(std::string_view name) {
  // Backslashes are turned first so that the prefix test below also sees ".\". For example
  // ".\/mod\a.tp2" becomes ".//MOD/A.TP2" and ends as "MOD/A.TP2". A leading "../" is kept.
  std::string key = util::upper(util::replace_all_chars(name, '\\', '/'));
  std::size_t start = 0;
  while (key.compare(start, 2, "./") == 0) {
    start += 2;
    while (start < key.size() && key[start] == '/') ++start;
  }
  return key.substr(start);
}

bool same_tp2_name(std::string_view a, std::string_view b) {
  // The plain comparison comes first to avoid building two keys for identical names.
  return a == b || tp2_key(a) == tp2_key(b);
}

bool loggable_tp2_name(std::string_view name) {
  // A line break would split the entry over two lines. A name with both a tilde and a double quote
  // is refused because install_log_text would have no delimiter left for it.
  if (name.find_first_of("\r\n") != std::string_view::npos) return false;
  return name.find('~') == std::string_view::npos || name.find('"') == std::string_view::npos;
}

install_log log_of_lines(const std::vector<log_line>& lines) {
  install_log log;
  log.reserve(lines.size());
  // Every parsed line becomes an installed entry, in the same order, so the oldest stays first.
  for (const log_line& l : lines)
    log.push_back({l.tp2_name, static_cast<int>(l.language), static_cast<int>(l.component),
                   component_status::Installed});
  return log;
}

std::string install_log_text(orvan::run& r, const install_log& log) {
  std::string text =
      "// Log of Currently Installed Orvan Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n";
  for (const log_entry& e : log) {
    const char* name = e.tp2_name.c_str();
    // The name is copied whole, so that a byte of it that ends a C string does not cut it
    // short; a name holding a tilde is written between double quotes, so the log reads back.
    const char* quote = e.tp2_name.find('~') == std::string::npos ? "~" : "\"";
    auto line = [&](const char* prefix) {
      text.append(prefix).append(quote).append(e.tp2_name).append(quote);
      text.append(util::format(" #%d #%d\n", e.language, e.component));
    };
    switch (e.status) {
      case component_status::Installed:
        line("");
        break;
      case component_status::Permanently_Uninstalled:
        // Written as a comment line, so the removal stays visible without being an entry.
        line("// Recently Uninstalled: ");
        break;
      case component_status::Temporarily_Uninstalled:
        // This status is meant to last only while a run is under way. The entry is reported and
        // left out of the text, and the remaining entries are still written.
        log_and_print(
            r, "Internal Error: saving a log with temporarily uninstalled module [%s] %d %d\n",
            name, e.language, e.component);
        break;
    }
  }
  return text;
}

bool already_installed(const install_log& log, const std::string& tp2_name, int n) {
  // A temporarily uninstalled component still counts as installed here; temporarily_uninstalled
  // tells the two apart. The cheap tests precede the name comparison, which may build strings.
  for (const log_entry& e : log)
    if (e.component == n && e.status != component_status::Permanently_Uninstalled &&
        same_tp2_name(e.tp2_name, tp2_name))
      return true;
  return false;
}

bool temporarily_uninstalled(const install_log& log, const std::string& tp2_name, int n) {
  for (const log_entry& e : log)
    if (e.component == n && e.status == component_status::Temporarily_Uninstalled &&
        same_tp2_name(e.tp2_name, tp2_name))
      return true;
  return false;
}

void dump_install_log(orvan::run& r, const install_log& log) {
  // Printed (and flushed) at once rather than line by line.
  std::string text;
  for (const log_entry& e : log)
    text.append(e.tp2_name)
        .append(" ")
        .append(std::to_string(e.language))
        .append(" ")
        .append(std::to_string(e.component))
        .append(" ")
        .append(status_word(e.status))
        .append("\n");
  // The text goes through "%s" because a percent sign in a name would otherwise be read as a
  // conversion.
  if (!text.empty()) log_or_print(r, "%s", text.c_str());
}

}  // namespace orvan::tp
