/*
 * Each table action here follows one path: the table is read as a game resource, its constraints
 * are tested against that text, the complete new text is built in memory, and the result is
 * written under override/. The two larger actions, for kits and music, first read the row and
 * column numbers they need from the tables, then express their work as smaller actions and hand
 * those to process_action. Those numbers must be read before the first append, because an append
 * changes what the next read would return. The string action is separate and works on the string
 * table instead of files.
 */
#include "installer/tp_data.hpp"

#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/var.hpp"
#include "dialog/tra.hpp"
#include "installer/tp_actions.hpp"
#include "installer/tp_copy.hpp"
#include "installer/tp_patch.hpp"
#include "installer/tp_text.hpp"

namespace orvan::tp {

namespace {

// The messages of one action's constraints: {IF holds, IF fails, UNLESS fails, UNLESS
// holds, IF_EVAL holds, IF_EVAL fails}. The IF and UNLESS ones take (prefix..., file, text);
// the IF_EVAL ones (prefix..., file, value).
struct constraint_messages {
  const char* if_holds;
  const char* if_fails;
  const char* unless_fails;
  const char* unless_holds;
  const char* eval_holds;
  const char* eval_fails;
};

// The order follows the fields of constraint_messages, and the conversions must stay as they are:
// strings for the first four, a long for the last two. %.10s shows at most the first ten bytes of
// the appended text.
constexpr constraint_messages append_messages = {
    "May append [%.10s...] to [%s] because it DOES contain [%s]\n",
    "Not appending [%.10s...] to [%s] because it does NOT contain [%s]\n",
    "Not appending [%.10s...] to [%s] because it DOES contains [%s]\n",
    "May append [%.10s...] to [%s] because it does NOT contain [%s]\n",
    "May appending [%.10s] to [%s] because condition evaluates to %ld\n",
    "Not appending [%.10s] to [%s] because condition evaluates to %ld\n",
};

constexpr constraint_messages append_col_messages = {
    "May append cols to [%s] because it DOES contain [%s]\n",
    "Not appending cols to [%s] because it does NOT contain [%s]\n",
    "Not appending cols to [%s] because it DOES contains [%s]\n",
    "May append cols to [%s] because it does NOT contain [%s]\n",
    "May append cols to [%s] because condition evaluates to %ld\n",
    "Not appending cols to [%s] because condition evaluates to %ld\n",
};

// Prints one message into the debug log; `text` is the appended text for APPEND and absent
// for APPEND_COL, whose messages do not show it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void message(orvan::run& r, const char* fmt, const std::string* text, const std::string& file,
             const std::string& what) {
  // The null test decides how many arguments are passed, so `text` must be given with
  // append_messages and null with append_col_messages. A wrong pairing would make the format read
  // arguments that are not there.
  if (text)
    util::log_only(r, fmt, text->c_str(), file.c_str(), what.c_str());
  else
    util::log_only(r, fmt, file.c_str(), what.c_str());
}
void message(orvan::run& r, const char* fmt, const std::string* text, const std::string& file,
             long value) {
  if (text)
    util::log_only(r, fmt, text->c_str(), file.c_str(), value);
  else
    util::log_only(r, fmt, file.c_str(), value);
}
#pragma GCC diagnostic pop

// Constraints are tested in list order and the first that fails ends the loop, so later ones are
// neither evaluated nor logged. An empty list holds.
bool table_constraints_hold(tp_env& env, std::string_view contents,
                            const std::vector<tp_constraint>& cs, const constraint_messages& m,
                            const std::string* text, const std::string& file) {
  for (const auto& c : cs) {
    bool holds = std::visit(
        util::overloaded{
            [&](const constraint_if& k) {
              bool in = contains_text(contents, k.text);
              message(*env.game.run, in ? m.if_holds : m.if_fails, text, file, k.text);
              return in;
            },
            [&](const constraint_unless& k) {
              bool in = contains_text(contents, k.text);
              message(*env.game.run, in ? m.unless_fails : m.unless_holds, text, file, k.text);
              return !in;
            },
            [&](const constraint_if_size_is& k) {
              // The size test is silent, as constraint_messages has no text for it. The size is
              // made signed to compare it with the script's number, so a negative number never
              // matches.
              return static_cast<std::int64_t>(contents.size()) == k.size;
            },
            [&](const constraint_if_eval& k) {
              // The expression is evaluated once and kept, so the value in the log is the one the
              // decision rests on. Any nonzero value holds, including a negative one.
              long v = eval_expr(env, *k.value);
              message(*env.game.run, v != 0 ? m.eval_holds : m.eval_fails, text, file, v);
              return v != 0;
            },
        },
        c);
    if (!holds) return false;
  }
  return true;
}

std::string override_path(const std::string& file) {
  return "override/" + file;
}

// An empty table is not changed column-wise; it says so.
bool is_empty_table(orvan::run& r, std::string_view contents, const std::string& file) {
  // A missing table that is allowed to be missing is also read as empty text, so this one test
  // covers both cases.
  if (!contents.empty()) return false;
  util::log_or_print(r, "[%s]: empty or does not exist\n", file.c_str());
  return true;
}

// The table's lines, checked against the number of entries; "append" or "set" names the
// action in the messages.
std::vector<std::string_view> lines_for(orvan::run& r, std::string_view contents,
                                        const std::string& file, std::size_t entries,
                                        const char* verb) {
  // The lines are views into `contents`, which the caller must keep alive and unchanged until the
  // new text has been built.
  std::vector<std::string_view> lines = table_lines(contents);
  // The counts must be equal, heading lines included: a table of 12 lines given 11 entries throws
  // here, before anything is written.
  if (lines.size() != entries) {
    util::log_and_print(
        r,
        "Cannot %s column-wise because there are %zu lines in %s but I was only given %zu "
        "things to append\n",
        verb, lines.size(), file.c_str(), entries);
    throw failure(util::format("cannot %s column-wise to %s", verb, file.c_str()));
  }
  return lines;
}

// Restores the list of files allowed to be missing when it goes out of scope.
struct allowed_missing_scope {
  std::vector<std::string>& list;
  // Members are initialised in declaration order, so `list` is bound before this copy is taken,
  // and the copy is taken before the constructor body replaces the list. Swapping the two members
  // would read an unbound reference.
  std::vector<std::string> saved = list;
  allowed_missing_scope(std::vector<std::string>& l, std::vector<std::string> now) : list(l) {
    for (auto& f : now) f = util::upper(f);
    list = std::move(now);
  }
  // Runs on an exception too, so a failing action does not leave the temporary list in force.
  ~allowed_missing_scope() { list = std::move(saved); }
  // A copy would restore the list a second time when it is destroyed.
  allowed_missing_scope(const allowed_missing_scope&) = delete;
  allowed_missing_scope& operator=(const allowed_missing_scope&) = delete;
};

// The file name part of a path.
std::string base_name(const std::string& path) {
  return util::file_name_part(path);
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (auto w : table_words(text)) words.emplace_back(w);
  return words;
}

tp_action append_action(std::string file, std::string text) {
  // The empty third member means no constraints, so such an append is never skipped.
  return tp_action{act_append{std::move(file), std::move(text), {}}};
}

}  // namespace

std::int64_t next_row_number(load::game& g, const std::string& file) {
  // The load is inside the try, so a table that cannot be read gets the same message as one
  // without a row number. The bare throw passes the original exception on.
  try {
    return next_row_number_of(load_game_file(g, file));
  } catch (...) {
    util::log_and_print(*g.run, "ERROR: cannot find line numbers in %s\n", file.c_str());
    throw;
  }
}

std::int64_t column_count(load::game& g, const std::string& file) {
  try {
    return column_count_of(load_game_file(g, file));
  } catch (...) {
    util::log_and_print(*g.run, "ERROR: cannot find col numbers in %s\n", file.c_str());
    throw;
  }
}

void perform(tp_env& env, const act_append& a) {
  util::log_and_print(*env.game.run, "Appending game text ...\n");
  std::string contents = load_game_file(env.game, a.file);
  // A constraint that does not hold is no error: the action ends with the table unwritten.
  if (!table_constraints_hold(env, contents, a.constraints, append_messages, &a.text, a.file))
    return;
  write_game_file(env, override_path(a.file), appended_line(contents, a.text));
  util::log_or_print(*env.game.run, "Appended text to [%s]\n", a.file.c_str());
}

void perform(tp_env& env, const act_append_col& a) {
  util::log_and_print(*env.game.run, "Appending game text column-wise ...\n");
  std::string contents = load_game_file(env.game, a.file);
  // Tested before the line count, so an absent optional table is skipped instead of failing as 0
  // lines against the entries given.
  if (is_empty_table(*env.game.run, contents, a.file)) return;
  if (!table_constraints_hold(env, contents, a.constraints, append_col_messages, nullptr, a.file))
    return;
  auto lines = lines_for(*env.game.run, contents, a.file, a.entries.size(), "append");
  write_game_file(env, override_path(a.file), appended_column(lines, a.entries));
  util::log_or_print(*env.game.run, "Appended text to [%s] column-wise\n", a.file.c_str());
}

void perform(tp_env& env, const act_set_column& a) {
  util::log_and_print(*env.game.run, "Setting game text column-wise ...\n");
  std::string contents = load_game_file(env.game, a.file);
  if (is_empty_table(*env.game.run, contents, a.file)) return;
  auto lines = lines_for(*env.game.run, contents, a.file, a.entries.size(), "set");
  write_game_file(env, override_path(a.file), set_column_text(lines, a.entries, a.column));
  util::log_or_print(*env.game.run, "Set text in [%s] column-wise\n", a.file.c_str());
}

void perform(tp_env& env, const act_add_kit& a) {
  const kit_spec& k = a.kit;
  util::log_and_print(*env.game.run, "Adding %s Kit ...\n", k.name.c_str());
  const std::string kitlist = "override/kitlist.2da";
  // The name is looked for as it is written, ignoring letter case: it is not a pattern.
  if (util::file_size(*env.game.run->files, kitlist) > 0 &&
      util::upper(util::load_file(*env.game.run, kitlist)).find(util::upper(k.name)) !=
          std::string::npos) {
    util::log_and_print(*env.game.run, "\n\nERROR: Kit [%s] already present! Skipping!\n\n",
                        k.name.c_str());
    return;
  }
  // The strings and numbers are all obtained before the first action runs, so a failure in
  // obtaining them leaves the tables untouched.
  std::int64_t lower = tra::resolve_strref(env.translations, env.game, k.lower);
  std::int64_t mixed = tra::resolve_strref(env.translations, env.game, k.mixed);
  std::int64_t help = tra::resolve_strref(env.translations, env.game, k.help);
  // This number ties the kit together: it goes into the KITLIST row, the rows of the extra tables
  // and the variable set at the end.
  std::int64_t kit_number = next_row_number(env.game, "KITLIST.2DA");
  std::int64_t prof_column = column_count(env.game, "WEAPPROF.2DA");
  // The directory and extension are dropped: "mymod/clabx.2da" gives "CLABX".
  std::string clab = util::upper(util::split_extension(base_name(k.kit_table)).first);
  // %lld needs a long long, while std::int64_t may be plain long on some platforms.
  auto ll = [](std::int64_t v) { return static_cast<long long>(v); };

  std::vector<tp_action> actions;
  actions.push_back(append_action("CLASWEAP.2DA", k.clasweap));
  // The two blanks stand for the first two lines of a 2DA, its signature and default value, so the
  // first word lands on the column heading line. A table of 40 lines therefore needs 38 words.
  std::vector<std::string> prof_entries = {"", ""};
  for (auto& w : words_of(k.weapprof)) prof_entries.push_back(std::move(w));
  actions.push_back(tp_action{act_append_col{"WEAPPROF.2DA", std::move(prof_entries), {}}});
  actions.push_back(append_action("ABCLASRQ.2DA", k.abclasrq));
  actions.push_back(append_action("ABDCDSRQ.2DA", k.abdcdsrq));
  actions.push_back(append_action("ABDCSCRQ.2DA", k.abdcscrq));
  actions.push_back(append_action("ALIGNMNT.2DA", k.alignmnt));
  copy_spec copy;
  copy.file_pairs.emplace_back(k.kit_table, "override/" + util::upper(base_name(k.kit_table)));
  actions.push_back(tp_action{act_copy{std::move(copy)}});
  actions.push_back(append_action(
      "KITLIST.2DA",
      util::format("%lld  %s %lld %lld %lld %s %lld %s", ll(kit_number), k.name.c_str(), ll(lower),
                   ll(mixed), ll(help), clab.c_str(), ll(prof_column), k.kitlist_last.c_str())));
  actions.push_back(
      append_action("LUABBR.2DA", util::format("%s     %s", k.name.c_str(), k.luabbr.c_str())));
  // Two blanks again, then the kit name as the heading on the third line; the given values start
  // at the fourth.
  std::vector<std::string> stweap = {"", "", k.name};
  stweap.insert(stweap.end(), k.stweap.begin(), k.stweap.end());
  actions.push_back(tp_action{act_set_column{"25STWEAP.2DA", std::move(stweap), prof_column + 1}});
  actions.push_back(append_action("ABCLSMOD.2DA", k.abclsmod));
  actions.push_back(append_action("DUALCLAS.2DA", k.dualclas));
  // These rows are numbered while the list is still being built, before any of its actions has
  // run.
  for (const auto& w : words_of(k.extra_tables)) {
    std::string table = w + ".2DA";
    std::int64_t row = next_row_number(env.game, table);
    actions.push_back(append_action(table, util::format("%lld  %lld", ll(row), ll(kit_number))));
  }

  {
    // Only these actions may find the two tables missing. A missing LUABBR then starts from empty
    // text, while a missing 25STWEAP is skipped by the empty-table test. The script's own
    // allowances are added because the scope replaces the whole list.
    std::vector<std::string> allowed = {"LUABBR.2DA", "25STWEAP.2DA"};
    allowed.insert(allowed.end(), env.script.allow_missing.begin(), env.script.allow_missing.end());
    allowed_missing_scope scope(env.game.settings.allowed_missing, std::move(allowed));
    for (const auto& action : actions) process_action(env, action);
  }
  // Set last, so an exception from an action leaves the variable unset.
  var::set_variable(env.game.run->variables, k.name, std::to_string(kit_number));
  util::log_and_print(*env.game.run, "Added %s Kit\n", k.name.c_str());
}

void perform(tp_env& env, const act_add_music& a) {
  util::log_and_print(*env.game.run, "Adding %s Music ...\n", a.name.c_str());
  // Taken before the append below, since it is the number of the row being added: after a last row
  // 71 it is 72, both in the table and in the variable.
  std::int64_t n = next_row_number(env.game, "SONGLIST.2DA");
  std::string b = base_name(a.file);
  process_action(env,
                 append_action("SONGLIST.2DA", util::format("%lld %s %s", static_cast<long long>(n),
                                                            a.name.c_str(), b.c_str())));
  copy_spec copy;
  copy.file_pairs.emplace_back(a.file, "music/" + b);
  process_action(env, tp_action{act_copy{std::move(copy)}});
  var::set_variable(env.game.run->variables, a.name, std::to_string(n));
  util::log_and_print(*env.game.run, "Added %s Music\n", a.name.c_str());
}

void perform(tp_env& env, const act_string_set& a) {
  load::game& g = env.game;
  std::vector<std::int64_t> indices;
  // A number names one string directly. Other text selects every string with that text, and when
  // none has it the loop does nothing and no error is raised.
  if (auto n = util::parse_integer(a.which))
    indices.push_back(*n);
  else
    indices = load::strrefs_with_text(g, a.which);
  for (std::int64_t i : indices) {
    util::log_and_print(*env.game.run, "Changing string #%lld\n", static_cast<long long>(i));
    const dlg::text_ref& v = tra::follow_translations(*env.game.run, env.translations, a.text);
    // Both voices' texts are taken from a literal, so a reference that ends in a string number is
    // refused before set_string is called.
    if (std::holds_alternative<dlg::Strref>(v)) throw failure("SET_STRING does not allow #strrefs");
    auto [male, female] = tlk::tlk_entries_of(std::get<dlg::Literal>(v).text);
    load::set_string(g, i, male, female);
  }
}

}  // namespace orvan::tp
