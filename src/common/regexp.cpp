#define PCRE2_CODE_UNIT_WIDTH 8
#include "common/regexp.hpp"

#include <pcre2.h>

#include <cstdint>
#include <new>

#include "common/failure.hpp"
#include "common/text.hpp"

namespace orvan::regexp {

// The pattern in two forms: as translated, and with a callout at each return to a repetition
// or an alternative, which counts the steps a match spends (and runs slower). Each form is
// compiled for searching and, when first needed, anchored at the start and at both ends:
// anchoring given at match time would keep a pattern from the JIT, and the interpreter is
// many times slower on patterns that backtrack much.
struct compiled {
  std::string translated[2];     // plain, counting
  pcre2_code* codes[2][3] = {};  // [form][anchoring: none, at the start, both ends]
  pcre2_match_data* data = nullptr;
  pcre2_match_context* limits = nullptr;
  ~compiled() {
    if (limits) pcre2_match_context_free(limits);
    if (data) pcre2_match_data_free(data);
    for (auto& form : codes)
      for (pcre2_code* c : form)
        if (c) pcre2_code_free(c);
  }
};

namespace {

[[noreturn]] void bad(std::string_view pattern, const std::string& why) {
  throw failure("invalid regular expression [" + std::string(pattern) + "]: " + why);
}

void literal(std::string& out, unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) {
    out += static_cast<char>(c);
  } else {
    out += util::format("\\x{%02x}", c);
  }
}

// Translates "[...]" starting at pattern[i] == '['; returns the index after the "]".
std::size_t translate_set(std::string_view p, std::size_t i, std::string& out) {
  std::size_t j = i + 1;
  bool negate = false;
  if (j < p.size() && p[j] == '^') {
    negate = true;
    ++j;
  }
  std::vector<std::pair<unsigned char, unsigned char>> items;
  bool first = true;
  while (true) {
    if (j >= p.size()) bad(p, "unmatched [");
    unsigned char c = static_cast<unsigned char>(p[j]);
    if (c == ']' && !first) break;
    first = false;
    // A range c-d, unless "-" is the last character of the set.
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      unsigned char d = static_cast<unsigned char>(p[j + 2]);
      if (d < c) bad(p, "range out of order in character set");
      items.emplace_back(c, d);
      j += 3;
    } else {
      items.emplace_back(c, c);
      j += 1;
    }
  }
  out += negate ? "[^" : "[";
  for (auto [lo, hi] : items) {
    out += util::format("\\x{%02x}", lo);
    if (hi != lo) out += util::format("-\\x{%02x}", hi);
  }
  out += "]";
  return j + 1;
}

// The engine's character tables with the case pairs of the program's upper-casing: besides
// ASCII, the Latin-1 letters 224-254 pair with 192-222 (but for 247 and 215, the division and
// multiplication signs). The tables are the engine's own for the "C" locale otherwise, so
// word characters and classes stay as they are. Built once; compiled patterns keep a pointer.
const unsigned char* latin1_tables() {
  static const unsigned char* tables = [] {
    // Where the engine keeps its lower-case and flip-case tables in the block.
    constexpr std::size_t lower_case = 0, flip_case = 256;
    const std::uint8_t* made = pcre2_maketables(nullptr);
    if (!made) throw std::bad_alloc();
    auto* t = const_cast<std::uint8_t*>(made);
    for (int c = 192; c <= 222; ++c) {
      if (c == 215) continue;
      t[lower_case + c] = static_cast<std::uint8_t>(c + 32);
      t[flip_case + c] = static_cast<std::uint8_t>(c + 32);
      t[flip_case + c + 32] = static_cast<std::uint8_t>(c);
    }
    return made;
  }();
  return tables;
}

}  // namespace

namespace {

// The dialect in the engine's syntax; with `steps`, every return to a repetition or to an
// alternative passes a callout.
std::string translate(std::string_view p, bool steps) {
  std::string out;
  out.reserve(p.size() * 2);
  // Where the last repeatable atom starts in `out`, or npos when a postfix operator here
  // would have nothing to repeat (it then stands for itself).
  std::size_t atom = std::string::npos;
  bool atom_repeated = false;
  std::vector<std::size_t> open_groups;
  int groups_opened = 0;
  std::vector<int> closed;  // numbers of closed groups
  std::vector<int> group_numbers;
  auto set_atom = [&](std::size_t at) {
    atom = at;
    atom_repeated = false;
  };
  // The callout after a repetition waits until no further postfix operator follows, since
  // those change the repetition itself.
  const std::string_view step = steps ? "(?C)" : "";
  bool step_pending = false;
  std::size_t i = 0;
  while (i < p.size()) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    bool postfix = (c == '*' || c == '+' || c == '?') && atom != std::string::npos;
    if (step_pending && !postfix) {
      out += step;
      step_pending = false;
    }
    if (c == '\\') {
      if (i + 1 >= p.size()) {
        set_atom(out.size());
        literal(out, '\\');
        ++i;
        continue;
      }
      unsigned char d = static_cast<unsigned char>(p[i + 1]);
      i += 2;
      switch (d) {
        case '(':
          open_groups.push_back(out.size());
          group_numbers.push_back(++groups_opened);
          out += "(";
          atom = std::string::npos;
          break;
        case ')':
          if (open_groups.empty()) bad(p, "unmatched \\)");
          out += ")";
          set_atom(open_groups.back());
          closed.push_back(group_numbers.back());
          open_groups.pop_back();
          group_numbers.pop_back();
          break;
        case '|':
          out += "|";
          out += step;
          atom = std::string::npos;
          break;
        case 'b':
          out += "\\b";
          atom = std::string::npos;
          break;
        default:
          if (d >= '1' && d <= '9') {
            int n = d - '0';
            if (std::find(closed.begin(), closed.end(), n) == closed.end())
              bad(p, util::format("reference to group %d, which is not defined before it", n));
            set_atom(out.size());
            out += util::format("(?:\\%d)", n);
          } else {
            set_atom(out.size());
            literal(out, d);
          }
      }
      continue;
    }
    switch (c) {
      case '[': {
        set_atom(out.size());
        i = translate_set(p, i, out);
        continue;
      }
      case '.':
        set_atom(out.size());
        out += ".";
        break;
      case '^':
        out += "^";
        atom = std::string::npos;
        break;
      case '$':
        out += "$";
        atom = std::string::npos;
        break;
      case '*':
      case '+':
      case '?':
        if (atom == std::string::npos) {
          set_atom(out.size());
          literal(out, c);
        } else if (atom_repeated) {
          // A second postfix operator applies to the repeated atom as a whole, never
          // making the first one lazy or possessive. Two operators repeat the atom as one
          // does: the same twice is that one, any other pair (one of them "*", or "+"
          // with "?") is "*". Nesting them instead makes matching exponential in their
          // number.
          if (out.back() != static_cast<char>(c)) out.back() = '*';
        } else {
          out += static_cast<char>(c);
          atom_repeated = true;
          step_pending = true;
        }
        break;
      default:
        set_atom(out.size());
        literal(out, c);
    }
    ++i;
  }
  if (!open_groups.empty()) bad(p, "unmatched \\(");
  if (step_pending) out += step;
  return out;
}

}  // namespace

std::string translate(std::string_view pattern) {
  return translate(pattern, false);
}

std::string quote(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("$^.*+?[]\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

namespace {

// Backtracking steps a match may take from one starting point before it fails with "match
// limit exceeded": far beyond what a pattern that does not backtrack without end needs on
// lines of game files, and a tenth of the engine's default, which let a runaway pattern
// take seconds on a text of a few hundred bytes (searching tries every starting point).
constexpr uint32_t match_limit = 1000000;

// The engine's form of a translated pattern, JIT-compiled where the machine allows; throws
// failure naming the pattern as written.
pcre2_code* compile_code(std::string_view pattern, const std::string& translated,
                         bool case_insensitive, uint32_t anchoring) {
  auto cc = std::unique_ptr<pcre2_compile_context, void (*)(pcre2_compile_context*)>(
      pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
  if (!cc) throw failure("out of memory compiling [" + std::string(pattern) + "]");
  pcre2_set_newline(cc.get(), PCRE2_NEWLINE_LF);
  uint32_t options = PCRE2_MULTILINE | anchoring;
  if (case_insensitive) {
    options |= PCRE2_CASELESS;
    pcre2_set_character_tables(cc.get(), latin1_tables());
  }
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                   translated.size(), options, &err, &offset, cc.get());
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    bad(pattern, reinterpret_cast<const char*>(buf));
  }
  // Without the JIT the interpreter runs the same pattern.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

}  // namespace

regex compile(std::string_view pattern, bool case_insensitive) {
  auto c = std::make_shared<compiled>();
  c->translated[0] = translate(pattern, false);
  c->translated[1] = translate(pattern, true);
  c->codes[0][0] = compile_code(pattern, c->translated[0], case_insensitive, 0);
  c->data = pcre2_match_data_create_from_pattern(c->codes[0][0], nullptr);
  c->limits = pcre2_match_context_create(nullptr);
  if (!c->data || !c->limits)
    throw failure("out of memory compiling [" + std::string(pattern) + "]");
  regex r;
  r.pattern = std::string(pattern);
  r.case_insensitive = case_insensitive;
  r.code = std::move(c);
  return r;
}

namespace {

// The callout at each return to a repetition or an alternative: one step of the budget.
int spend_step(pcre2_callout_block*, void* data) {
  auto& b = *static_cast<budget*>(data);
  if (b.steps_left == 0) return PCRE2_ERROR_MATCHLIMIT;
  --b.steps_left;
  return 0;
}

// The form (0 plain, 1 counting) anchored as the options say, compiled when first needed.
pcre2_code* code_for(const regex& re, int form, uint32_t options) {
  compiled& c = *re.code;
  int anchoring = options == 0 ? 0 : (options & PCRE2_ENDANCHORED) ? 2 : 1;
  pcre2_code*& code = c.codes[form][anchoring];
  if (!code) code = compile_code(re.pattern, c.translated[form], re.case_insensitive, options);
  return code;
}

// A match first runs in the plain form, which may take budget::free_steps steps from each
// starting point and spends nothing; one that needs more runs again in the counting form,
// spending from the budget, up to match_limit steps from each starting point.
std::optional<match> run(const regex& re, std::string_view text, std::size_t from, uint32_t options,
                         budget& b) {
  if (!re.code) throw failure("regular expression used before it was compiled");
  if (from > text.size()) return std::nullopt;
  compiled& c = *re.code;
  auto attempt = [&](int form) {
    return pcre2_match(code_for(re, form, options), reinterpret_cast<PCRE2_SPTR>(text.data()),
                       text.size(), from, 0, c.data, c.limits);
  };
  pcre2_set_match_limit(c.limits, budget::free_steps);
  pcre2_set_callout(c.limits, nullptr, nullptr);
  int rc = attempt(0);
  if (rc == PCRE2_ERROR_MATCHLIMIT) {
    pcre2_set_match_limit(c.limits, match_limit);
    pcre2_set_callout(c.limits, spend_step, &b);
    rc = attempt(1);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(rc, buf, sizeof buf);
    throw failure("matching [" + re.pattern + "]: " + reinterpret_cast<const char*>(buf));
  }
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(c.data);
  uint32_t pairs = pcre2_get_ovector_count(c.data);
  match m;
  m.groups.reserve(pairs);
  for (uint32_t g = 0; g < pairs; ++g) {
    if (g >= static_cast<uint32_t>(rc) || ov[2 * g] == PCRE2_UNSET)
      m.groups.emplace_back(std::string_view::npos, std::string_view::npos);
    else
      m.groups.emplace_back(ov[2 * g], ov[2 * g + 1]);
  }
  return m;
}

constexpr uint32_t whole_text = PCRE2_ANCHORED | PCRE2_ENDANCHORED;

}  // namespace

std::optional<match> search(const regex& re, std::string_view text, std::size_t from, budget& b) {
  if (from < text.size()) b.add_text(text.size() - from);
  return run(re, text, from, 0, b);
}

bool contains(const regex& re, std::string_view text, budget& b) {
  return search(re, text, 0, b).has_value();
}

std::optional<match> match_at(const regex& re, std::string_view text, std::size_t at, budget& b) {
  if (at < text.size()) b.add_text(text.size() - at);
  return run(re, text, at, PCRE2_ANCHORED, b);
}

bool matches_whole(const regex& re, std::string_view text, budget& b) {
  b.add_text(text.size());
  return run(re, text, 0, whole_text, b).has_value();
}

std::optional<match> search(const regex& re, std::string_view text, std::size_t from) {
  budget b;
  return search(re, text, from, b);
}

bool contains(const regex& re, std::string_view text) {
  budget b;
  return contains(re, text, b);
}

std::optional<match> match_at(const regex& re, std::string_view text, std::size_t at) {
  budget b;
  return match_at(re, text, at, b);
}

bool matches_whole(const regex& re, std::string_view text) {
  budget b;
  return matches_whole(re, text, b);
}

namespace {

// Appends the expanded template to out, the text between its escapes as whole runs.
void expand_into(std::string& out, std::string_view templ, std::string_view text, const match& m) {
  std::size_t i = 0;
  while (i < templ.size()) {
    std::size_t escape = templ.find('\\', i);
    if (escape == std::string_view::npos || escape + 1 == templ.size()) {
      out.append(templ.substr(i));
      return;
    }
    out.append(templ.substr(i, escape - i));
    char d = templ[escape + 1];
    if (d >= '0' && d <= '9')
      out += m.group(text, static_cast<std::size_t>(d - '0'));
    else if (d == '\\')
      out += '\\';
    else
      out.append(templ.substr(escape, 2));
    i = escape + 2;
  }
}

}  // namespace

std::string expand(std::string_view templ, std::string_view text, const match& m) {
  std::string out;
  expand_into(out, templ, text, m);
  return out;
}

namespace {

[[noreturn]] void too_long(std::string_view replaced, std::size_t max_size) {
  throw failure(util::format("replacing [%.*s] would make a text longer than %zu bytes",
                             static_cast<int>(std::min<std::size_t>(replaced.size(), 200)),
                             replaced.data(), max_size));
}

}  // namespace

std::string replace_all(const regex& re, std::string_view templ, std::string_view text, budget& b,
                        std::size_t max_size) {
  b.add_text(text.size());
  std::string out;
  std::size_t start = 0;
  bool last_was_empty = false;
  for (;;) {
    std::size_t from = last_was_empty ? start + 1 : start;
    if (from > text.size()) break;
    auto m = run(re, text, from, 0, b);
    if (!m) break;
    out.append(text.substr(start, m->start() - start));
    expand_into(out, templ, text, *m);
    if (out.size() > max_size) too_long(re.pattern, max_size);
    last_was_empty = m->end() == m->start();
    start = m->end();
  }
  out.append(text.substr(start));
  if (out.size() > max_size) too_long(re.pattern, max_size);
  return out;
}

std::string replace_all(const regex& re, std::string_view templ, std::string_view text) {
  budget b;
  return replace_all(re, templ, text, b);
}

std::string replace_first(const regex& re, std::string_view templ, std::string_view text) {
  auto m = search(re, text, 0);
  if (!m) return std::string(text);
  std::string out(text.substr(0, m->start()));
  out += expand(templ, text, *m);
  out.append(text.substr(m->end()));
  return out;
}

std::vector<std::string> split(const regex& re, std::string_view text) {
  budget b;
  b.add_text(text.size());
  std::vector<std::string> pieces;
  std::size_t start = 0;
  if (auto m = run(re, text, 0, PCRE2_ANCHORED, b)) start = m->end();
  while (start < text.size()) {
    auto m = run(re, text, start, 0, b);
    // An empty delimiter right at the piece's start separates nothing.
    if (m && m->end() == start) m = run(re, text, start + 1, 0, b);
    if (!m) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, m->start() - start));
    start = m->end();
  }
  return pieces;
}

std::string replace_literal(std::string_view text, std::string_view search, std::string_view templ,
                            std::size_t max_size) {
  // The template as expanded for one occurrence, whose only group is the occurrence itself.
  match m;
  m.groups.emplace_back(0, search.size());
  std::string replacement = expand(templ, search, m);
  std::size_t count = 0;
  if (search.empty())
    count = text.size() + 1;
  else
    for (std::size_t at = text.find(search); at != std::string_view::npos;
         at = text.find(search, at + search.size()))
      ++count;
  if (count == 0) return std::string(text);
  // The result's length, text.size() + count * (replacement - search), without overflow.
  std::size_t kept = text.size() - count * search.size();
  if (kept > max_size || (!replacement.empty() && count > (max_size - kept) / replacement.size()))
    too_long(search, max_size);
  std::string out;
  out.reserve(kept + count * replacement.size());
  if (search.empty()) {
    for (char c : text) {
      out += replacement;
      out += c;
    }
    out += replacement;
    return out;
  }
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(search, start)) != std::string_view::npos;
       start = at + search.size()) {
    out.append(text.substr(start, at - start));
    out += replacement;
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace orvan::regexp
