// The option table, the classification of file arguments and the names of the D files that
// DLG arguments become.
#include <utility>

#include "common/backups.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "driver/driver.hpp"

namespace orvan::driver {

// The text stops right after the heading of the first option section because the rows of the
// option table are listed below it. Later section headings come from the table itself, so this
// text and the first rows of option_table have to stay in step.
std::string usage_text() {
  return util::format(
      "\t\tOrvan (version %s: \"%s\")\n\nusage: Orvan [options] BAF,BCS,D,DLG,TRA,TP,TP2-files"
      "\n\nGeneral Input Options:\n",
      util::version, util::version_name);
}

// The line carries its own newline, since answer_request writes it to the console exactly as
// returned.
std::string version_line() {
  return util::format("Orvan version %s\n", util::version);
}

// Both slash styles and the drive colon count as separators on every platform, so
// "C:\mods\Setup-Abc.exe" gives "SETUP-ABC", which is_setup_name then accepts.
std::string base_name(std::string_view program) {
  return util::upper(util::split_path(program, "/\\:").stem);
}

// The match may be anywhere in the name, so "MYSETUP2" counts as well as "SETUP-ABC". Upper-casing
// here again lets a caller pass a name that did not come from base_name.
bool is_setup_name(std::string_view base) {
  return util::upper(base).find("SETUP") != std::string::npos;
}

namespace {

using arg::option;

// The kinds used by the table, bound to one setting each.
arg::kind store(std::optional<std::string>& target) {
  // The action keeps a reference to the setting, not a copy, so the settings object must outlive
  // the option list. The optional stays empty until the option is given, which lets a step tell
  // "not asked for" from an empty text; a repeated option overwrites the earlier value.
  return arg::text{[&target](const std::string& x) { target = x; }};
}
arg::kind store(std::string& target) {
  // For settings that have a default: without --out, for example, out_dir keeps ".".
  return arg::text{[&target](const std::string& x) { target = x; }};
}
arg::kind store(std::int64_t& target) {
  return arg::integer{[&target](std::int64_t x) { target = x; }};
}
arg::kind append(std::vector<std::string>& target) {
  // Keeps command-line order, for lists where the sequence given by the user counts, such as
  // --tlkmerge and --dout.
  return arg::text{[&target](const std::string& x) { target.push_back(x); }};
}
arg::kind prepend(std::vector<std::string>& target) {
  // Newest first: "--strfind a --strfind b" leaves {"b", "a"}. A reader that wants command-line
  // order has to walk the list backwards.
  return arg::text{[&target](const std::string& x) { target.insert(target.begin(), x); }};
}
arg::kind set(bool& flag) {
  return arg::set_flag{&flag};
}
arg::kind clear(bool& flag) {
  // For switches whose option turns something off: header starts as true and --noheader makes it
  // false.
  return arg::clear_flag{&flag};
}
arg::kind heading() {
  // A row with an empty name and an action that does nothing; it is in the table for the section
  // title held in its description.
  return arg::action{[] {}};
}

}  // namespace

// The rows capture `s` by reference, so the returned list must not be used after `s` is gone.
// Building the table changes no setting, which lets print_usage and answer_request build it over
// throwaway settings. Row order is listing order, and several section titles sit at the end of the
// description before them: "General Output Options:" belongs to the --uninstall row. A row added
// after such a last row would be listed under the next title, so the title has to move with the
// end of its section.
arg::option_list option_table(settings& s) {
  return {
      {"--game", arg::text{[&s](const std::string& x) { load::add_game_path(s.game_settings, x); }},
       "X\tset main game directory to X"},
      {"--nogame", set(s.no_game), "\tdo not load any default game files"},
      {"--search",
       arg::text{[&s](const std::string& x) { load::add_search_path(s.game_settings, x); }},
       "X\tlook in X for input files (cumulative)"},
      {"--tlkin", store(s.game_settings.dialog_override), "X\tuse X as DIALOG.TLK"},
      {"--ftlkin", store(s.game_settings.dialogf_override), "X\tuse X as DIALOGF.TLK"},
      {"--tlkmerge", append(s.tlk_merge), "X\tmerge X into loaded DIALOG.TLK"},
      {"--language", arg::integer{[&s](std::int64_t x) { s.installer.language = x; }},
       "X\tchoose language X of the TP2 files without asking"},
      {"--yes", set(s.installer.yes), "\tanswer all TP2 questions with 'Yes'"},
      {"--uninstall", set(s.installer.uninstall),
       "\tanswer all TP2 questions with 'Uninstall'\n\nGeneral Output Options:\n"},
      {"--out", store(s.out_dir), "X\temit all output files in directory X"},
      {"--backup",
       arg::text{[&s](const std::string& x) { util::set_plain_backup_dir(s.run.backups, x); }},
       "X\tbackup files to directory X before overwriting"},
      {"--tlkout", store(s.tlk_out), "X\temit X as new DIALOG.TLK"},
      {"--ftlkout", store(s.ftlk_out), "X\temit X as new DIALOGF.TLK\n\nD Options:\n"},
      {"--transin", append(s.tra_queue), "X\tuse translation file X (cumulative)"},
      {"--testtrans", set(s.test_trans), "\ttest all translations files"},
      {"--noheader", clear(s.header), "\tdo not emit .D header comments"},
      {"--nofrom", clear(s.emission.options.from_comments),
       "\tdo not emit .D \"// from:\" comments"},
      {"--nocom", clear(s.emission.options.comments), "\tdo not emit ANY .D comments"},
      {"--text", set(s.emission.options.text), "\temit string text with refs in comments"},
      {"--dout", append(s.dout_names), "X\tname of output .D file to emit (cumulative)"},
      {"--traify", store(s.traify), "X\tconvert .D file X to use TRAs (use with --dout)"},
      {"--traify#", store(s.traify_start), "X\tstart --traify .TRA file at @X"},
      {"--forceify", store(s.forceify),
       "X\tconvert .D file X to use forced strrefs (use with --dout)"},
      {"--transref", set(s.emission.options.tra_references),
       "\temit string reference numbers in TRA files"},
      {"--trans", set(s.trans_pair), "\temit coupled .D and .TRA files\n\nTLK String Options:\n"},
      {"--string", arg::integer{[&s](std::int64_t x) { s.strings.insert(s.strings.begin(), x); }},
       "X\tdisplay string reference #X (cumulative)"},
      {"--strfind", prepend(s.strfind),
       "X\tdisplay strings that contain X (cumulative, regexp allowed)"},
      {"--strapp", prepend(s.strapp),
       "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"},
      {"--textout", arg::text{[&s](const std::string& x) {
         // The file is opened while the command line is still being parsed, so a failure to open
         // it propagates from parse_command_line before the run order starts. --textapp assigns
         // the same setting, and finish_run closes whichever output is current at the end.
         s.text_out = util::open_for_writing(s.run, x, false);
       }},
       "X\tput text output in file X"},
      {"--textapp",
       arg::text{[&s](const std::string& x) { s.text_out = platform::open_write(x, false, true); }},
       "X\tappend text output to end of file X"},
      {"--list-biffs", set(s.list_biffs), "\tenumerate all BIFF files in CHITIN.KEY"},
      {"--list-files", set(s.list_files), "\tenumerate all resource files in CHITIN.KEY"},
      {"--biff",
       arg::text{[&s](const std::string& x) { s.biffs.insert(s.biffs.begin(), util::upper(x)); }},
       "X\tenumerate contents of BIFF file X (cumulative)"},
      {"--biff-type", prepend(s.biff_types),
       "X\texamine all BIFF resources of extension X ... (cumulative)"},
      {"--biff-str", prepend(s.biff_strs),
       "X\t... and list those containing X (cumulative, regexp allowed)"},
      {"--biff-name", arg::integer{[&s](std::int64_t x) { s.game_settings.biff_name_offset = x; }},
       "X\tassume matching items have a strref name at offset X"},
      {"--biff-get", prepend(s.biff_gets),
       "X\textract resource X from game BIFFs (cumulative, regexp allowed)"},
      {"--biff-get-rest",
       arg::rest{[&s](const std::string& x) { s.biff_gets.insert(s.biff_gets.begin(), x); }},
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"", heading(), "\nARE/ITM/SPL/CRE Options:\n"},
      {"--automate", prepend(s.automate_dirs),
       "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE files in X"},
      {"--automate-min", store(s.automate_min),
       "X\tminimum strref # for --automate (default is SoA)"},
      {"--list-eff", prepend(s.effect_queue), "X\tlist effects in resource X"},
      {"", heading(), "\nComparison Options:\n"},
      {"--cmp-from", store(s.cmp_from), "X\temit WRITE_BYTEs to turn this file ..."},
      {"--cmp-to", store(s.cmp_to), "X\t... into this one"},
      {"--dcmp-from", store(s.dcmp_from), "X\temit REPLACEs to turn this DLG file ..."},
      {"--dcmp-to", store(s.dcmp_to), "X\t... into this one"},
      {"--tcmp-from", store(s.tcmp_from),
       "X\tcompare this TRA file (or directory of TRA files)..."},
      {"--tcmp-to", store(s.tcmp_to), "X\t... with this one (or this directory)"},
      {"--tlkcmp-from", store(s.tlkcmp_from), "X\temit STRING_SETs to convert this TLK file ..."},
      {"--tlkcmp-to", store(s.tlkcmp_to), "X\t... into this one"},
      {"", heading(), "\nLog Options:\n"},
      {"--log", arg::text{[&s](const std::string& x) { util::init_log(s.run, x); }},
       "X\tlog output and details to X"},
      {"--autolog", arg::action{[&s] { util::init_log(s.run, "OSETUP.DEBUG"); }},
       "\tlog output and details to OSETUP.DEBUG\n\nHelp Options:\n"},
  };
}

// Also run by answer_request on throwaway settings before the real parse, so it must do no more
// than fill `s`: opening or checking a file here would happen twice.
bool queue_file_argument(settings& s, const std::string& argument) {
  auto [base, ext] = util::split_extension(argument);
  // Upper-cased for the comparisons below, so "script.baf" and "SCRIPT.BAF" go to the same queue;
  // the argument itself is queued as typed, except for DLG.
  ext = util::upper(ext);
  if (ext == "BAF") {
    s.baf_queue.push_back(argument);
  } else if (ext == "BCS" || ext == "BS") {
    s.bcs_queue.push_back(argument);
  } else if (ext == "D") {
    // Goes in front, so "a.d b.d" leaves {"b.d", "a.d"}. parse_d_file in turn puts the actions of
    // a file in front of the compiler's queue, so parsing this queue from its front ends with the
    // actions of a.d ahead of those of b.d. Changing one of the two orders alone would reverse the
    // actions.
    s.d_queue.insert(s.d_queue.begin(), argument);
  } else if (ext == "DLG") {
    // Stored as an upper-cased name and a fixed extension instead of the typed text: "foo.dlg"
    // becomes "FOO" and "DLG".
    s.dlg_queue.insert(s.dlg_queue.begin(), dlg_argument{util::upper(base), "DLG"});
  } else if (ext == "EFF" || ext == "ITM" || ext == "SPL") {
    // Added at the end while --list-eff inserts in front, so "a.itm --list-eff b.spl" leaves
    // {"b.spl", "a.itm"}.
    s.effect_queue.push_back(argument);
  } else if (ext == "TLK") {
    // The same setting as --tlkin, and a single value: a second TLK argument replaces the first
    // instead of joining a list.
    s.game_settings.dialog_override = argument;
  } else if (ext == "TP" || ext == "TP2") {
    s.tp2_queue.push_back(argument);
  } else if (ext == "TRA") {
    // Shares its queue with --transin, so both ways of naming a translation file keep their common
    // command-line order.
    s.tra_queue.push_back(argument);
  } else {
    // Nothing in `s` has changed at this point; both callers answer false by raising arg::stop
    // with exit_failure.
    return false;
  }
  return true;
}

// Works on the run's real settings, unlike answer_request, which has already dealt with help and
// version requests by the time main_program calls this.
void parse_command_line(settings& s, const std::vector<std::string>& argv) {
  arg::option_list options = option_table(s);
  std::string usage = usage_text();
  std::string program = argv.empty() ? "" : argv[0];
  std::vector<std::string> args;
  // In Setup mode main_program comes here even without arguments. The size check leaves `args`
  // empty then, and also keeps begin() + 1 from being formed on an empty argv.
  if (argv.size() > 1) args.assign(argv.begin() + 1, argv.end());
  arg::parse(
      *s.run.console, options, program, args,
      [&](const std::string& a) {
        if (queue_file_argument(s, a)) return;
        util::log_and_print(s.run, "Unknown argument: [%s]\n\n", a.c_str());
        // Ends with status 1 and not exit_usage, which is kept for option errors. main_program
        // catches the stop and leaves through leave_early, so no step of the run order is run.
        throw arg::stop{exit_failure, ""};
      },
      usage, version_line());
}

}  // namespace orvan::driver
