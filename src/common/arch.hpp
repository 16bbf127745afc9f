// Platform values: path separators for shell commands, the viewer program, the candidate
// game directories and the commands run at exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan::arch {

// Every "/" replaced by "\" on Windows; the text unchanged elsewhere, where the shell
// expects slashes.
std::string slash_to_backslash(std::string_view text);
// The default values of the game executables' "App Paths" registry keys ("." when missing
// or off Windows), then the fixed installation path.
std::vector<std::string> game_dir_candidates();
// "notepad" on Windows, "xdg-open" elsewhere.
const char* viewer_program();
// A command starting with VIEW (any letter case) gets the viewer program in its place.
std::string expand_view_command(std::string_view command);

// Adds a command to the list run at the end of the run (no duplicates, newest first).
void add_exit_command(std::vector<std::string>& commands, const std::string& command);

}  // namespace orvan::arch
