// Setup mode: a copy of the program named after a mod (setup-mymod, setup-mymod.exe,
// MySetup.exe) installs that mod when run with no arguments. The preparation sets the
// pause, uses and rewrites the string tables of the current directory, opens a debug log
// named after the program, brings older setup programs of the directory up to this one
// and chooses the TP2 file; the run then parses its arguments and goes on as usual.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/driver.hpp"

namespace orvan::driver {

// The TP2 files a setup program of this base name looks for, in order: base + ".TP2", then
// the second "-"-separated part of the base + ".TP2" when there is one (SETUP-MYMOD gives
// MYMOD.TP2; a "-" at the very start does not separate).
std::vector<std::string> tp2_candidates(const std::string& base);
// The first candidate that is a file of the current directory with a size above 0.
std::optional<std::string> choose_tp2(const platform::file_system& fs, const std::string& base);

// Replaces the older setup programs of the current directory (regular files, never links)
// with copies of the running program's own file `own` (more than 60 seconds older than it,
// by modification time with its fraction) and returns how many were updated. Fails when the
// time of `own` cannot be read.
int update_setup_programs(orvan::run& r, const std::string& own);

// The preparation, in its order, for the program's base name. Its own file is the
// executable the system reports; when its time cannot be read no setup program is updated
// and the preparation goes on. A failure leaves the steps before it in effect. Without its
// TP2 file the run is marked failed.
void prepare_setup_mode(settings& s, const std::string& base);

}  // namespace orvan::driver
