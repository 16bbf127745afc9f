/*
 * Turns command-line file arguments into converted files in an output directory: dialogues into D
 * source with an optional TRA file, BCS into BAF and BAF into BCS. The dialogue path loads and
 * names the whole queue in memory, then writes it entry by entry through one shared emission. The
 * script paths take one file a call: they build the result in memory, derive its name and hand
 * both to a common writer. The name functions stand apart from the conversions, so a caller can
 * work out the outputs and pass them to check_conversion_files before converting anything.
 */
#include "driver/conversions.hpp"

#include <filesystem>
#include <map>
#include <optional>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/run.hpp"
#include "common/text.hpp"
#include "dialog/dlg.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"
#include "script/bcs.hpp"
#include "syntax/parse.hpp"

namespace orvan::driver {

// ---- DLG arguments on the command line ----

namespace {

// Separators of a directory part: slashes, and the colon of a drive letter.
constexpr const char* directory_separators = "/\\:";

}  // namespace

// A name in dout_names at this position wins over the dialogue's own. Otherwise SUB/SAM with
// output directory out gives out/SUB/SAM.D, while C:/X/SAM gives out/SAM.D, keeping just its last
// part.
std::string d_file_name(const std::string& name, std::size_t position,
                        const std::vector<std::string>& dout_names, const std::string& output_dir) {
  if (position < dout_names.size()) {
    const std::string& given = dout_names[position];
    // A given name with a slash, backslash or colon bypasses the output directory; a bare SAM.D
    // becomes out/SAM.D.
    if (given.find_first_of(directory_separators) == std::string::npos)
      return output_dir + "/" + given;
    return given;
  }
  // A relative directory part stays below the output directory; an absolute one cannot.
  bool absolute =
      !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'));
  if (!absolute) return output_dir + "/" + name + ".D";
  return output_dir + "/" + std::string(util::split_path(name, directory_separators).name) + ".D";
}

std::string tra_file_name(const std::string& d_file) {
  // Only a "." in the file name part starts an extension.
  util::path_parts p = util::split_path(d_file, directory_separators);
  // The directory part is kept as it stands, separator included: in out/SAM.D the name part takes
  // 5 of the 9 characters, so the first 4, out/, go in front of SAM.TRA.
  return d_file.substr(0, d_file.size() - p.name.size()) + std::string(p.stem) + ".TRA";
}

// A failure in the loading loop ends the call before an output is opened. One in the writing loop
// can come after earlier dialogues have been written, and nothing here removes those files.
void dlg_queue_to_d(load::game& g, const std::vector<dlg_argument>& queue,
                    const std::vector<std::string>& dout_names, const std::string& output_dir,
                    const std::string& program, bool translation_pair, bool header,
                    d_emit::emission& e) {
  orvan::run& r = *g.run;
  struct loaded {
    // Points into queue, which must stay alive and unchanged during the call.
    const dlg_argument* arg;
    dlg::dlg d;
    std::string source;
    std::string d_file;
  };
  std::vector<loaded> dialogues;
  dialogues.reserve(queue.size());
  for (const dlg_argument& arg : queue) {
    try {
      load::resource res = load::load_resource(g, true, arg.name, arg.ext);
      try {
        dlg::origin_index* origins = e.options.from_comments ? e.origins : nullptr;
        dlg::dlg d = dlg::load_dlg(r, util::file_name_part(arg.name), res.bytes, origins);
        // The number of dialogues loaded so far is this one's place in the queue, because a
        // failure leaves the loop instead of skipping an entry. The first entry thus takes
        // dout_names[0].
        std::string file = d_file_name(arg.name, dialogues.size(), dout_names, output_dir);
        dialogues.push_back(loaded{&arg, std::move(d), std::move(res.path), std::move(file)});
      } catch (const std::exception& x) {
        // The rethrown error reaches the outer handler too, so a resource that was read but cannot
        // be parsed is reported as both a loading and a handling problem; a failure of
        // load_resource gets the second message alone.
        util::report_and_rethrow(r, "problem loading [" + arg.name + "]", x);
      }
    } catch (const std::exception& x) {
      util::report_and_rethrow(r, "problem handling [" + arg.name + "]", x);
    }
  }
  const tlk::tlk_table* female = load::female_table(g);
  for (const loaded& l : dialogues) {
    try {
      platform::out_file d_out = util::open_for_writing(r, l.d_file, false);
      // Stays empty without a translation pair, and emit_d then gets a null TRA output.
      std::optional<platform::out_file> tra_out;
      if (translation_pair) {
        std::string tra = tra_file_name(l.d_file);
        util::log_and_print(r, "[%s] created as translation file\n", tra.c_str());
        tra_out = util::open_for_writing(r, tra, false);
      }
      // Has to come before emit_d, which writes to the same file, for the header to stand at the
      // top.
      if (header && e.options.comments)
        platform::write(d_out,
                        util::format("// creator  : %s (version %s)\n// argument : %s.%s\n"
                                     "// game     : %s\n// source   : %s\n// dialog   : %s\n"
                                     "// dialogF  : %s\n\n",
                                     program.c_str(), util::version, l.arg->name.c_str(),
                                     l.arg->ext.c_str(), g.game_dir.c_str(), l.source.c_str(),
                                     g.dialog_path.c_str(), g.dialogf_path.c_str()));
      d_emit::emit_d(r, l.d, l.d_file, g.dialog, female, d_out, tra_out ? &*tra_out : nullptr, e);
    } catch (const std::exception& x) {
      util::report_and_rethrow(r, "problem creating [" + l.d_file + "] from [" + l.arg->name + "]",
                               x);
    }
  }
}

namespace {

// One name for each file, however the path is spelt: absolute, without "." and ".."
// components, in one letter case (a write finds an existing file whatever its case).
std::string file_identity(const std::string& path) {
  // The file need not exist, as the normalising works on the path's text. With /w as the current
  // directory, out/../sam.d and SAM.D both become /W/SAM.D. If no absolute path can be formed, the
  // path as given is used.
  std::error_code error;
  std::filesystem::path p = std::filesystem::absolute(platform::native(path), error);
  if (error) p = platform::native(path);
  return util::upper(p.lexically_normal().generic_string());
}

}  // namespace

// Compares each file with the first one of the same identity. That one is enough: a later match
// either throws or, like the first, is merely read, so the stored entry still speaks for all files
// seen under that name.
void check_conversion_files(const std::vector<conversion_file>& files) {
  std::map<std::string, const conversion_file*> seen;
  for (const conversion_file& f : files) {
    auto [it, added] = seen.emplace(file_identity(f.path), &f);
    if (added) continue;
    const conversion_file& first = *it->second;
    // Two conversions may read the same input.
    if (!first.written && !f.written) continue;
    if (first.role == f.role)
      throw failure("[" + f.path + "] would be written twice, as " + f.role +
                    ": nothing is written");
    throw failure("[" + f.path + "] would be both " + first.role + " and " + f.role +
                  ": nothing is written");
  }
}

namespace {

// A converted script written to its output, and the path said; a failure to write says so.
void write_conversion(orvan::run& r, const std::string& input, const std::string& output,
                      std::string_view bytes) {
  try {
    util::write_file_atomically(*r.files, output, bytes);
  } catch (const std::exception& e) {
    util::report_and_rethrow(r, "problem writing [" + output + "]", e);
  }
  util::log_or_print(r, "[%s] created from [%s]\n", output.c_str(), input.c_str());
}

// The input's directory is dropped: scripts/a.bcs with output directory out gives out/a.baf.
// Inputs with the same base name in different directories therefore get the same output name.
std::string output_beside(const std::string& file_name, const std::string& output_dir,
                          const char* extension) {
  return output_dir + "/" + std::string(util::split_path(file_name).stem) + extension;
}

}  // namespace

std::string baf_output_name(const std::string& bcs_file, const std::string& output_dir) {
  return output_beside(bcs_file, output_dir, ".baf");
}

std::string bcs_output_name(const std::string& baf_file, const std::string& output_dir) {
  return output_beside(baf_file, output_dir, ".bcs");
}

void bcs_file_to_baf(load::game& g, const std::string& file_name, const std::string& output_dir) {
  orvan::run& r = *g.run;
  std::string text;
  try {
    bcs::script s = syntax::parse_file(r, file_name, "parsing .bcs files", bcs::parse_bcs_source);
    // BAF source is text: the system's line ends.
    text = platform::text_mode(baf::baf_text(g, s));
  } catch (const std::exception& e) {
    util::report_and_rethrow(r, "problem loading [" + file_name + "]", e);
  }
  // Stands outside the try block, so that a failed write is not reported as a loading problem as
  // well.
  write_conversion(r, file_name, baf_output_name(file_name, output_dir), text);
}

void baf_file_to_bcs(load::game& g, tra::translations& tr, const std::string& file_name,
                     const std::string& output_dir) {
  orvan::run& r = *g.run;
  std::string bytes;
  try {
    bcs::script s = baf::compile_baf_file(r, file_name, baf::compile_env{&g, {&tr, &g, nullptr}});
    // These bytes are written as bcs_text gives them, without the text_mode step that BAF source
    // goes through.
    bytes = bcs::bcs_text(s, g.has_subrace_ids);
  } catch (const std::exception& e) {
    util::report_and_rethrow(r, "problem loading [" + file_name + "]", e);
  }
  write_conversion(r, file_name, bcs_output_name(file_name, output_dir), bytes);
}

}  // namespace orvan::driver
