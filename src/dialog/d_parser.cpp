#include "dialog/d_parser.hpp"

#include <vector>

namespace orvan::dparse {

using syntax::tok;
using syntax::token;

bool at_text(parser& p) {
  switch (syntax::peek(p).kind) {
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

// `resolve`: whether @N is resolved at once. The text of !N keeps its @N, so that forcing
// writes the translation's own text instead of reserving a new string for it.
dlg::text_ref text_form(parser& p, const tra::resolver& r, bool resolve, word_test own_word) {
  token t = syntax::advance(p);
  switch (t.kind) {
    case tok::STRING: {
      tlk::literal_text lit;
      lit.male_text = std::string(t.text);
      if (syntax::at(p, tok::SOUND)) lit.male_sound = std::string(syntax::advance(p).text);
      if (syntax::at(p, tok::STRING) && !(own_word && own_word(syntax::peek(p)))) {
        lit.female_text = std::string(syntax::advance(p).text);
        if (syntax::at(p, tok::SOUND)) lit.female_sound = std::string(syntax::advance(p).text);
      } else {
        lit.female_text = lit.male_text;
        lit.female_sound = lit.male_sound;
      }
      if (r.literals) tra::note_literal(*r.literals, lit);
      return dlg::Literal{std::move(lit)};
    }
    case tok::STRING_REF:
      return dlg::Strref{t.number};
    case tok::TRANS_REF:
      if (!resolve || r.as_written) return dlg::TraRef{t.number};
      return tra::resolve_with(r, dlg::TraRef{t.number});
    case tok::FORCED_STRING_REF: {
      // A chain !N !M ... text is read without recursion, so that no length of chain can
      // exhaust the stack: the numbers first, then the text, then each entry is forced from
      // the innermost outwards, the inner entry being the text of the outer one.
      std::vector<std::int64_t> forced{t.number};
      while (syntax::at(p, tok::FORCED_STRING_REF)) forced.push_back(syntax::advance(p).number);
      dlg::text_ref value = text_form(p, r, false, own_word);
      if (r.as_written) return dlg::Strref{t.number};
      for (auto n = forced.rbegin(); n != forced.rend(); ++n) {
        tra::force_string(r, *n, value);
        value = dlg::Strref{*n};
      }
      return value;
    }
    default:
      // Step back so that the report names the token that cannot start a text.
      syntax::step_back(p, t);
      syntax::fail_at_next(p, "expected a text (~string~, #strref, @translation or !strref text)");
  }
}

}  // namespace

dlg::text_ref parse_text(parser& p, const tra::resolver& r) {
  return text_form(p, r, true, nullptr);
}

dlg::text_ref parse_text(parser& p, const tra::resolver& r, word_test own_word) {
  return text_form(p, r, true, own_word);
}

tra_entries parse_tra(parser& p, const tra::resolver& r) {
  tra_entries entries;
  while (!syntax::at(p, tok::eof)) {
    token number = syntax::expect(p, tok::TRANS_REF, "@number = text");
    syntax::expect(p, tok::EQUALS, "= after @" + std::to_string(number.number));
    entries.emplace_back(number.number, parse_text(p, r));
  }
  return entries;
}

tra_entries parse_tra(syntax::source& src, const tra::resolver& r) {
  parser p = syntax::make_parser(src);
  return parse_tra(p, r);
}

}  // namespace orvan::dparse
