#include "dialog/d_parser.hpp"

#include <unordered_set>
#include <vector>

#include "dialog/tra.hpp"

namespace orvan::dparse {

using dlex::tok;
using dlex::token;

parser make_parser(std::shared_ptr<util::lex_buffer> buffer) {
  parser p;
  p.lx = dlex::make_lexer(std::move(buffer));
  return p;
}

const token& peek(parser& p) {
  if (!p.has_look) {
    p.look = dlex::next_token(p.lx);
    p.has_look = true;
  }
  return p.look;
}

token advance(parser& p) {
  peek(p);
  p.has_look = false;
  return p.look;
}

bool at(parser& p, tok kind) {
  return peek(p).kind == kind;
}

bool accept(parser& p, tok kind) {
  if (!at(p, kind)) return false;
  advance(p);
  return true;
}

void fail_at_next(parser& p, const std::string& message) {
  peek(p);
  util::parse_error(message);
}

token expect(parser& p, tok kind, const std::string& what) {
  if (!at(p, kind)) fail_at_next(p, "expected " + what);
  return advance(p);
}

token expect(parser& p, tok kind) {
  return expect(p, kind, std::string(dlex::token_name(kind)));
}

bool at_text(parser& p) {
  switch (peek(p).kind) {
    case tok::STRING:
    case tok::STRING_REF:
    case tok::TRANS_REF:
    case tok::FORCED_STRING_REF:
      return true;
    default:
      return false;
  }
}

namespace {

// How a text is read: `resolved` resolves @N at once; `forced_text` keeps @N (the text of !N,
// so that forcing writes the translation's own text instead of reserving a new string for
// it); `as_written` keeps @N and forces nothing, !N text standing for #N.
enum class text_mode { resolved, forced_text, as_written };

dlg::text_ref text_form(parser& p, text_mode mode) {
  // A file read for the literals it holds changes no string table.
  if (collecting_literals()) mode = text_mode::as_written;
  token t = advance(p);
  switch (t.kind) {
    case tok::STRING: {
      tlk::literal_text lit;
      lit.male_text = std::string(t.text);
      if (at(p, tok::SOUND)) lit.male_sound = std::string(advance(p).text);
      if (at(p, tok::STRING)) {
        lit.female_text = std::string(advance(p).text);
        if (at(p, tok::SOUND)) lit.female_sound = std::string(advance(p).text);
      } else {
        lit.female_text = lit.male_text;
        lit.female_sound = lit.male_sound;
      }
      if (collecting_literals()) note_literal(lit);
      return dlg::Literal{std::move(lit)};
    }
    case tok::STRING_REF:
      return dlg::Strref{t.number};
    case tok::TRANS_REF:
      if (mode != text_mode::resolved) return dlg::TraRef{t.number};
      return tra::resolve_if_current(dlg::TraRef{t.number});
    case tok::FORCED_STRING_REF: {
      // A chain !N !M ... text is read without recursion, so that no length of chain can
      // exhaust the stack: the numbers first, then the text, then each entry is forced from
      // the innermost outwards, the inner entry being the text of the outer one.
      std::vector<std::int64_t> forced{t.number};
      while (at(p, tok::FORCED_STRING_REF)) forced.push_back(advance(p).number);
      dlg::text_ref value =
          text_form(p, mode == text_mode::as_written ? mode : text_mode::forced_text);
      if (mode == text_mode::as_written) return dlg::Strref{t.number};
      for (auto n = forced.rbegin(); n != forced.rend(); ++n) {
        tra::force_string(*n, value);
        value = dlg::Strref{*n};
      }
      return value;
    }
    default:
      // Step back so that the report names the token that cannot start a text.
      p.look = t;
      p.has_look = true;
      fail_at_next(p, "expected a text (~string~, #strref, @translation or !strref text)");
  }
}

}  // namespace

dlg::text_ref parse_text(parser& p) {
  return text_form(p, text_mode::resolved);
}

namespace {

tra_entries tra_file(parser& p, text_mode mode) {
  tra_entries entries;
  while (!at(p, tok::eof)) {
    token number = expect(p, tok::TRANS_REF, "@number = text");
    expect(p, tok::EQUALS, "= after @" + std::to_string(number.number));
    entries.emplace_back(number.number, text_form(p, mode));
  }
  return entries;
}

}  // namespace

tra_entries parse_tra(parser& p) {
  return tra_file(p, text_mode::resolved);
}

tra_entries parse_tra_buffer(const std::shared_ptr<util::lex_buffer>& buffer) {
  parser p = make_parser(buffer);
  return parse_tra(p);
}

tra_entries parse_tra_as_written(const std::shared_ptr<util::lex_buffer>& buffer) {
  parser p = make_parser(buffer);
  return tra_file(p, text_mode::as_written);
}

// ---- literal collection ----

namespace {
struct collection {
  bool on = false;
  std::vector<tlk::literal_text> record;
  std::unordered_set<tlk::literal_text, tra::literal_hash> seen;
};
collection& literals() {
  static collection c;
  return c;
}
}  // namespace

void start_collecting_literals() {
  collection& c = literals();
  c.on = true;
  c.record.clear();
  c.seen.clear();
}

std::vector<tlk::literal_text> stop_collecting_literals() {
  collection& c = literals();
  c.on = false;
  c.seen.clear();
  return std::exchange(c.record, {});
}

bool collecting_literals() {
  return literals().on;
}

void note_literal(const tlk::literal_text& literal) {
  collection& c = literals();
  if (!c.on) return;
  if (c.seen.insert(literal).second) c.record.push_back(literal);
}

}  // namespace orvan::dparse
