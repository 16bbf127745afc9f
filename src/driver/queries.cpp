/*
 * Looks up strings and resources in an already loaded game and edits its string table in memory.
 * Console messages go through the run that the game points to, while the archive listing and
 * resource search write to an output the caller passes in. Extraction selects names by pattern and
 * hands them one at a time to a helper that turns a failure into a message. Merging marks the
 * dialogue table as modified, and the writing step tests that mark, so a merge has to come before
 * the write to reach disk.
 */
#include "driver/queries.hpp"

#include <algorithm>

#include "common/backups.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/regexp.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"

namespace orvan::driver {

namespace {

void to_console(orvan::run& r, const std::string& text) {
  r.console->out(text);
}

// The lookup uses the upper-cased name, but the file keeps the spelling given: "sw1h01.itm" is
// looked up as SW1H01 and ITM and written as out_dir/sw1h01.itm. An exception becomes one console
// line, so the caller's loop goes on to the next name.
void extract_one(load::game& g, const std::string& name, const std::string& out_dir) {
  orvan::run& r = *g.run;
  try {
    auto [base, ext] = util::split_extension(util::upper(name));
    load::resource res = load::load_resource(g, false, base, ext);
    std::string path = out_dir + "/" + name;
    stats::time(r, "saving files", [&] {
      platform::out_file out = util::open_for_writing(r, path, true);
      platform::write(out, res.bytes);
      platform::close(out);
    });
    util::log_and_print(r, "[%s] %zu bytes, created from [%s]\n", path.c_str(), res.bytes.size(),
                        res.path.c_str());
  } catch (const std::exception& e) {
    to_console(r, util::format("[%s] %s\n", name.c_str(), e.what()));
  }
}

}  // namespace

void show_strings(load::game& g, const std::vector<std::int64_t>& numbers) {
  orvan::run& r = *g.run;
  const tlk::tlk_table* female = load::female_table(g);
  for (std::int64_t n : numbers) {
    std::string male = tlk::display_string(g.dialog, n);
    std::string fem = tlk::display_string_if_loaded(female, n);
    long long num = static_cast<long long>(n);
    // An empty female text counts as having no separate form, so the two-line answer appears only
    // when the two texts really differ.
    if (fem.empty() || fem == male)
      to_console(r, util::format("String #%lld is %s\n", num, male.c_str()));
    else
      to_console(r, util::format("String #%lld is %s (MALE)\nString #%lld is %s (FEMALE)\n", num,
                                 male.c_str(), num, fem.c_str()));
  }
}

void find_strings(load::game& g, const std::vector<std::string>& patterns) {
  orvan::run& r = *g.run;
  if (patterns.empty()) return;
  std::vector<regexp::regex> res;
  // Every pattern is compiled before the scan; an exception here leaves the function before
  // anything is printed.
  for (const auto& p : patterns) res.push_back(regexp::compile(p, true));
  std::string out;
  regexp::budget b;  // one for the search of the whole table
  for (std::size_t i = 0; i < g.dialog.size(); ++i) {
    std::string_view text = g.dialog[i].text;
    if (std::any_of(res.begin(), res.end(),
                    [&](const regexp::regex& re) { return regexp::contains(re, text, b); }))
      out += util::format("String #%zu is %s\n", i,
                          tlk::display_string(g.dialog, static_cast<std::int64_t>(i)).c_str());
    // Keep memory bounded on tables where almost everything matches.
    if (out.size() > (1 << 16)) {
      // 1 << 16 is 65536, tested after a whole entry is added: 65536 bytes stay buffered, 65537
      // are printed, and no entry is split.
      to_console(r, out);
      out.clear();
    }
  }
  if (!out.empty()) to_console(r, out);
}

void list_biff_contents(load::game& g, platform::out_file& out,
                        const std::vector<std::string>& names) {
  if (names.empty()) return;
  key::list_biff_contents(out, g.key, names);
}

void search_biff_resources(load::game& g, platform::out_file& out,
                           const std::vector<std::string>& types,
                           const std::vector<std::string>& texts) {
  orvan::run& r = *g.run;
  // Neither list means the search was not requested, so only a half-given pair gets the warning.
  if (types.empty() && texts.empty()) return;
  if (types.empty() || texts.empty()) {
    util::log_and_print(r, "WARNING: Please specify both --biff-type EXT and --biff-str STRING\n");
    return;
  }
  load::search_resources(g, out, types, texts);
}

void extract_resources(load::game& g, const std::vector<std::string>& patterns,
                       const std::string& out_dir) {
  orvan::run& r = *g.run;
  if (patterns.empty()) return;
  std::vector<std::string> names = key::resource_names(g.key);
  for (const auto& pattern : patterns) {
    regexp::regex re;
    try {
      re = regexp::compile(pattern, true);
    } catch (const std::exception& e) {
      // A pattern that does not compile costs only itself; the remaining ones still run.
      to_console(r, util::format("[%s] %s\n", pattern.c_str(), e.what()));
      continue;
    }
    bool any = false;
    regexp::budget b;  // one for the pattern's search of every name
    for (const auto& name : names) {
      if (!regexp::match_at(re, name, 0, b)) continue;
      // Set before the name check, so a pattern whose matches were all refused does not fall
      // through to the file-name attempt below.
      any = true;
      if (!load::is_plain_file_name(name)) {
        to_console(r, util::format("[%s] %s\n", name.c_str(),
                                   "resource name is not a plain file name: not extracted"));
        continue;
      }
      extract_one(g, name, out_dir);
    }
    if (!any) extract_one(g, pattern, out_dir);
  }
}

void merge_tlk_files(load::game& g, const std::vector<std::string>& files) {
  orvan::run& r = *g.run;
  for (const auto& file : files) {
    auto [base, ext] = util::split_extension(file);
    load::resource res = load::load_resource(g, true, base, ext);
    tlk::tlk_table merged = tlk::load_tlk(r, res.path, std::move(res.bytes));
    // Only the overlap is copied and the table never changes size: 3 merged entries over 100
    // replace 0 to 2, and 150 over 100 lose the last 50. Where files overlap, the later one wins.
    std::size_t n = std::min(merged.size(), g.dialog.size());
    for (std::size_t i = 0; i < n; ++i) g.dialog[i] = std::move(merged[i]);
    // An index built earlier describes the replaced texts, so it is rebuilt after each file.
    if (g.dialog_indexed) load::index_strings(g);
    g.dialog_modified = true;
  }
}

void write_tlk_outputs(load::game& g, const std::optional<std::string>& tlk_out,
                       const std::optional<std::string>& ftlk_out) {
  orvan::run& r = *g.run;
  // An unmodified table leaves its named output unopened. The marks are not cleared here:
  // installer_tables_saver does that after its call, since otherwise its next save would write the
  // same tables again.
  if (tlk_out && g.dialog_modified) {
    platform::out_file out = util::open_for_writing(r, *tlk_out, true);
    tlk::save_tlk(r, *tlk_out, g.dialog, out);
  }
  if (ftlk_out && g.dialogf && g.dialogf_modified) {
    platform::out_file out = util::open_for_writing(r, *ftlk_out, true);
    tlk::save_tlk(r, *ftlk_out, *g.dialogf, out);
  }
}

}  // namespace orvan::driver
