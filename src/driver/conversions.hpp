// The command line's conversions of file arguments: DLG arguments into D (and TRA) files,
// BCS files into BAF source and BAF files into BCS, each into the output directory.
//
//   driver::dlg_queue_to_d(game, s.dlg_queue, s.dout_names, s.out_dir, program, trans, header,
//                          s.emission);
//   driver::bcs_file_to_baf(game, "x.bcs", s.out_dir);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dialog/d_emit.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"

namespace orvan::driver {

// A queued DLG argument: the argument upper-cased without its extension, and "DLG".
struct dlg_argument {
  std::string name;
  std::string ext;
  bool operator==(const dlg_argument&) const = default;
};

// Turns every queued DLG argument into a D file (and a TRA file when `translation_pair`):
// all of them are loaded first, then each is written, with the six header lines when
// `header` is set and comments are on. The queue is newest first; the n-th `dout` name (in
// command-line order) goes to the n-th queued dialogue, the others to
// output_dir/NAME.D. `program` is the invocation name shown in the header. Reports and
// rethrows the first failure.
void dlg_queue_to_d(load::game& g, const std::vector<dlg_argument>& queue,
                    const std::vector<std::string>& dout_names, const std::string& output_dir,
                    const std::string& program, bool translation_pair, bool header,
                    d_emit::emission& e);

// The D file name for the n-th queued dialogue, and the TRA name beside a D file.
std::string d_file_name(const std::string& name, std::size_t position,
                        const std::vector<std::string>& dout_names, const std::string& output_dir);
std::string tra_file_name(const std::string& d_file);

// The files those conversions write: output_dir/BASE.baf and output_dir/BASE.bcs, BASE
// being the input's file name without its extension.
std::string baf_output_name(const std::string& bcs_file, const std::string& output_dir);
std::string bcs_output_name(const std::string& baf_file, const std::string& output_dir);

// A file a conversion of the run writes or reads, and what it is to that conversion ("the D
// file of [SAMGUARD]").
struct conversion_file {
  std::string path;
  std::string role;
  bool written = true;
};
// Fails when two of the files are one file (compared as the program writes them: whatever
// the letter case and the way the path is spelt) and at least one of them is written, so
// that no conversion writes over another's output or its own input. Checked before anything
// is written.
void check_conversion_files(const std::vector<conversion_file>& files);

// A BCS (or BS) file given on the command line: parsed under the parse routine and written
// as its baf_output_name (text mode, no backup), then "[%s] created from [%s]\n" names it.
// A failure prints "ERROR: problem loading [%s]: %s\n", one to write the output "ERROR:
// problem writing [%s]: %s\n", and propagates; nothing is written then.
void bcs_file_to_baf(load::game& g, const std::string& file_name, const std::string& output_dir);

// A BAF file argument of the command line: compiled against g and its translations and
// written as its bcs_output_name (binary, no backup), then "[%s] created from [%s]\n" names
// it. Failures are reported as for bcs_file_to_baf.
void baf_file_to_bcs(load::game& g, tra::translations& tr, const std::string& file_name,
                     const std::string& output_dir);

}  // namespace orvan::driver
