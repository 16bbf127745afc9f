/*
 * Compares two inputs of one kind and writes what it takes to get from the first to the second, or
 * which translation numbers the second lacks. The comparison is directed, so swapping the inputs
 * changes the output. The compare functions load both sides and write to the output channel, while
 * separate builders produce the patch text. They differ in how they treat a mismatch: byte
 * comparison logs unequal sizes and writes nothing, dialogues fail on unequal state counts, string
 * tables write what they have before failing, and a translation pair that fails is skipped so that
 * the next one can go on.
 */
#include "driver/compare.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/d_parser.hpp"
#include "driver/convert.hpp"
#include "syntax/source.hpp"

namespace orvan::driver {

namespace {

// The numbers of a translation file, its texts read as written.
std::vector<std::int64_t> translation_numbers(orvan::run& r, const std::string& file) {
  syntax::source src = syntax::make_source(r, file, util::load_file(r, file));
  // No tables or game are set, so nothing can be resolved here. Reading as written keeps @N as a
  // reference and lets a !N text through without overwriting an entry.
  tra::resolver as_written;
  as_written.as_written = true;
  dparse::tra_entries entries =
      stats::time(r, "parsing .TRA files", [&] { return dparse::parse_tra(src, as_written); });
  util::log_or_print(r, "[%s] parsed (%zu translation strings)\n", file.c_str(), entries.size());
  std::vector<std::int64_t> numbers;
  numbers.reserve(entries.size());
  for (const auto& e : entries) numbers.push_back(e.first);
  return numbers;
}

// Only numbers are compared, never texts, and only in one direction: x with 1, 2, 5 against y with
// 1, 5 reports 2, while a number found only in y goes unmentioned.
void compare_translation_pair(orvan::run& r, platform::out_file& out, const std::string& x,
                              const std::string& y) {
  // Built in full before anything is written, so a pair that fails midway leaves no partial report
  // in `out`.
  std::string report;
  try {
    std::vector<std::int64_t> from = translation_numbers(r, x);
    std::vector<std::int64_t> to = translation_numbers(r, y);
    std::unordered_set<std::int64_t> present(to.begin(), to.end());
    std::vector<std::int64_t> missing;
    for (std::int64_t n : from)
      if (!present.count(n)) missing.push_back(n);
    std::sort(missing.begin(), missing.end());
    if (missing.empty()) {
      report = util::format("\nAll Strings in [%s] are also in [%s]\n", x.c_str(), y.c_str());
    } else {
      report = util::format("\nStrings in [%s] that are not in [%s]:\n", x.c_str(), y.c_str());
      for (std::int64_t n : missing) report += util::format(" %7lld", static_cast<long long>(n));
      report += "\n\n";
    }
  } catch (const std::exception& e) {
    r.console->out(
        util::format("Skipping [%s] and [%s] : %s\n", x.c_str(), y.c_str(), describe(e).c_str()));
    return;
  }
  // Stands outside the try, so an exception raised by writing is not mistaken for a pair to skip.
  platform::write(out, report);
}

}  // namespace

// Writes one line per differing offset: "AB" against "AC" gives WRITE_BYTE 1 67 // 0x43 == 'C'.
// Only the common length is covered, which is why compare_files insists on equal sizes first.
std::string byte_patches(std::string_view a_name, std::string_view a, std::string_view b_name,
                         std::string_view b) {
  static const char hex[] = "0123456789abcdef";
  std::string out =
      util::format("\t// patches to turn [%.*s] into [%.*s]\n", static_cast<int>(a_name.size()),
                   a_name.data(), static_cast<int>(b_name.size()), b_name.data());
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Where char is signed, a byte from 0x80 up would otherwise be negative, giving a wrong
    // decimal value and a wrong index into the hex digits.
    unsigned char c = static_cast<unsigned char>(b[i]);
    out += "\tWRITE_BYTE ";
    util::append_int(out, static_cast<std::int64_t>(i));
    out += ' ';
    util::append_int(out, c);
    out += " // 0x";
    if (c >= 16) out += hex[c >> 4];
    out += hex[c & 15];
    out += " == '";
    // A raw line feed would end the // comment and leave the closing quote on a line of its own,
    // outside it.
    if (c == '\n')
      out += "\\n";
    else
      out += static_cast<char>(c);
    out += "'\n";
  }
  return out;
}

// The block names dialogue a but takes its states from b. States are paired by index and compared
// whole, label and trigger weight included; strrefs count as equal by number, not by the text they
// stand for. States beyond the shorter dialogue are ignored.
std::string replace_block(orvan::run& r, const dlg::dlg& a, const dlg::dlg& b,
                          const tlk::tlk_table& male, const tlk::tlk_table* female,
                          d_emit::emission& e) {
  std::string out = "REPLACE ~" + a.name + "~\n\n";
  for (std::size_t i = 0; i < b.states.size() && i < a.states.size(); ++i)
    if (!(a.states[i] == b.states[i]))
      d_emit::emit_d_text(r, b, male, female, out, nullptr, static_cast<std::int64_t>(i), e);
  out += "\nEND\n";
  return out;
}

string_table_patches string_sets(const tlk::tlk_table& a, const tlk::tlk_table& b) {
  string_table_patches r;
  r.text = "// TP2 File\n";
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // When b is shorter, the result holds just the STRING_SET lines so far, without the TRA part.
    // With 5 entries in a and 3 in b, missing_index is 3. Extra entries in b are not looked at.
    if (i >= b.size()) {
      r.complete = false;
      r.missing_index = i;
      return r;
    }
    // The text alone decides; the sound of b is carried along with a changed text.
    if (a[i].text == b[i].text) continue;
    changed.push_back(i);
    r.text += util::format("\tSTRING_SET %zu @%zu\n", i, i + 1000000);
  }
  r.text += "\n// TRA File\n";
  // Must add the same offset as the loop above, since the number ties the parts together: entry 5
  // is set from @1000005 and defined under @1000005.
  for (std::size_t i : changed)
    r.text += util::format("@%zu = %s [%s]\n", i + 1000000, tra_literal(b[i].text).c_str(),
                           b[i].sound.c_str());
  return r;
}

void compare_files(orvan::run& r, platform::out_file& out, const std::string& a,
                   const std::string& b) {
  std::string from = util::load_file(r, a);
  std::string to = util::load_file(r, b);
  if (from.size() != to.size()) {
    util::log_and_print(r, "[%s] is %zu bytes while [%s] is %zu bytes\n", a.c_str(), from.size(),
                        b.c_str(), to.size());
    return;
  }
  platform::write(out, byte_patches(a, from, b, to));
}

void compare_dialogues(load::game& g, d_emit::emission& e, platform::out_file& out,
                       const std::string& a, const std::string& b) {
  // Sharing its name with the namespace is harmless, because a name before :: is never looked up
  // as a variable. Loading also records the dialogue's transitions in e.origins when that is set.
  auto load = [&](const std::string& name) {
    auto [base, ext] = util::split_extension(name);
    load::resource res = load::load_resource(g, true, base, ext);
    return dlg::load_dlg(*g.run, util::file_name_part(base), res.bytes, e.origins);
  };
  dlg::dlg from = load(a);
  dlg::dlg to = load(b);
  // The states are paired by index later, so the counts must agree. load_dlg does not fail on an
  // unreadable resource but returns no states, which against a dialogue of 12 states is caught
  // here.
  if (from.states.size() != to.states.size()) throw failure("different number of states");
  platform::write(out, replace_block(*g.run, from, to, g.dialog, load::female_table(g), e));
}

void compare_string_tables(orvan::run& r, platform::out_file& out, const std::string& a,
                           const std::string& b) {
  tlk::tlk_table from = tlk::load_tlk(r, a, util::load_file(r, a, util::max_table_size));
  tlk::tlk_table to = tlk::load_tlk(r, b, util::load_file(r, b, util::max_table_size));
  if (from.size() != to.size())
    r.console->out(util::format("WARNING: %s has %zu entries, %s has %zu entries\n", a.c_str(),
                                from.size(), b.c_str(), to.size()));
  string_table_patches p = string_sets(from, to);
  // Written before the completeness check, so the patches found up to the missing entry are kept
  // although the call then fails.
  platform::write(out, p.text);
  if (!p.complete) throw failure(util::format("[%s] has no entry %zu", b.c_str(), p.missing_index));
}

void compare_translations(orvan::run& r, platform::out_file& out, const std::string& a,
                          const std::string& b) {
  std::string reason;
  auto st = platform::status(a, &reason);
  if (!st) throw failure("cannot examine [" + a + "]: " + reason);
  // The kind of `a` alone chooses between one pair and a whole directory; `b` is not examined
  // here.
  if (st->kind != platform::file_kind::directory) {
    compare_translation_pair(r, out, a, b);
    return;
  }
  auto entries = platform::list_directory(a, &reason);
  if (!entries) throw failure("cannot list [" + a + "]: " + reason);
  // The names come from a's listing, so a file that exists only in `b` is never reported.
  // Subdirectories are passed over, not entered.
  for (const std::string& e : *entries) {
    std::string x = a + "/" + e;
    auto entry = platform::status(x);
    if (!entry) break;  // an entry that cannot be examined ends the listing
    if (entry->kind != platform::file_kind::regular) continue;
    compare_translation_pair(r, out, x, b + "/" + e);
  }
}

}  // namespace orvan::driver
