/*
 * Platform differences are settled through the constant platform::windows, and the functions only
 * build strings and edit a list; the registry lookups alone consult the system.
 */
#include "common/arch.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "platform/platform.hpp"

namespace orvan::arch {

std::string slash_to_backslash(std::string_view text) {
  std::string s(text);
  if constexpr (platform::windows) std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::vector<std::string> game_dir_candidates() {
  static const char* const keys[] = {
      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BG2Main.Exe",
      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BGMain.Exe",
      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IDMain.Exe",
      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Torment.Exe",
  };
  std::vector<std::string> r;
  // A missing key still adds its entry, so the list has one element per key, in key order, before
  // the fixed path.
  for (const char* k : keys) r.push_back(platform::registry_default_value(k));
  r.emplace_back("C:\\Program Files\\Black Isle\\BGII - SoA\\");
  return r;
}

const char* viewer_program() {
  return platform::windows ? "notepad" : "xdg-open";
}

std::string expand_view_command(std::string_view command) {
  // On text shorter than four characters substr returns what there is, so the comparison fails
  // without throwing. On Windows "view a.txt" becomes "notepad a.txt".
  if (util::upper(command.substr(0, 4)) == "VIEW")
    return viewer_program() + std::string(command.substr(4));
  return std::string(command);
}

void add_exit_command(std::vector<std::string>& c, const std::string& command) {
  // A repeat keeps its earlier place: adding A, B, A leaves B, A.
  if (std::find(c.begin(), c.end(), command) != c.end()) return;
  c.insert(c.begin(), command);
}

}  // namespace orvan::arch
