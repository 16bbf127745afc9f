// D files on the command line and for the installer: parse_d_file queues the D actions of one
// file for the dialogue compiler (trigger and action texts checked by the BAF compiler
// against the game), process_d_files compiles everything queued and saves each resulting
// dialogue as a DLG file in a directory.
#pragma once

#include <string>

#include "dialog/d_grammar.hpp"
#include "dialog/dc.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"

namespace orvan::driver {

// The parse options of D files compiled by `c` against `g`: the compiler's label counter,
// texts resolved at once with the translations, and the checks of trigger and action texts
// by the BAF compiler.
dgram::parse_options d_parse_options(dc::compiler& c, tra::translations& tr, load::game& g);

// Parses the D file under the parse routine ("parsing .d files") and puts its actions in
// front of the compiler's queue. On failure the compiler is reset and the failure propagates.
void parse_d_file(dc::compiler& c, tra::translations& tr, load::game& g, const std::string& file);

// When actions are queued: compiles them under "process .D files", saves every dialogue of
// the table as output_dir/NAME.DLG, and resets the compiler. A compiler failure prints
// "ERROR: problem processing D files: %s", a saving failure "ERROR: problem saving [%s]: %s";
// both reset the compiler, write nothing more and propagate.
void process_d_files(dc::compiler& c, tra::translations& tr, load::game& g,
                     const std::string& output_dir);

}  // namespace orvan::driver
