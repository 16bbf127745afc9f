/*
 * Turns BCS text into tokens one call at a time: each call skips blanks and comments, picks a
 * branch from the next character and leaves the scanning to the shared cursor, which keeps the
 * source's position in step.
 */
#include "script/bcs_lexer.hpp"

#include <optional>
#include <string>

namespace orvan::bcs {

using namespace script_lex;

namespace {

constexpr std::pair<char, token_kind> singles[] = {
    {'(', token_kind::lparen},   {')', token_kind::rparen}, {'[', token_kind::lbracket},
    {']', token_kind::rbracket}, {'.', token_kind::dot},    {'!', token_kind::bang}};

std::optional<token_kind> keyword(std::string_view w) {
  if (w.size() != 2) return std::nullopt;
  // Packs both characters into one integer so that a switch can compare them: OB is 0x4F << 8 |
  // 0x42 = 0x4F42. The length test must come first, and letter case counts.
  switch (w[0] << 8 | w[1]) {
    case 'S' << 8 | 'C':
      return token_kind::sc;
    case 'C' << 8 | 'R':
      return token_kind::cr;
    case 'C' << 8 | 'O':
      return token_kind::co;
    case 'T' << 8 | 'R':
      return token_kind::tr;
    case 'R' << 8 | 'S':
      return token_kind::rs;
    case 'R' << 8 | 'E':
      return token_kind::re;
    case 'A' << 8 | 'C':
      return token_kind::ac;
    case 'O' << 8 | 'B':
      return token_kind::ob;
    default:
      return std::nullopt;
  }
}

}  // namespace

token bcs_lexer::next() {
  cur.skip_blanks();
  token t;
  if (cur.at_end()) return t;
  char c = cur.peek();
  if (token_kind k = single_char_kind(c, singles, token_kind::end); k != token_kind::end) {
    t.kind = k;
    t.text = cur.take(1);
  } else if (c == '"' || c == '~') {
    t.kind = token_kind::string;
    t.text = cur.delimited_string();
  } else if (is_letter(c)) {
    // The whole run of word characters is taken before the lookup, so a digit straight after a
    // keyword spoils it: SC0 is an invalid keyword, while 0SC reads as 0 and then SC.
    std::string_view w = cur.take_while(is_word_char);
    std::optional<token_kind> k = keyword(w);
    if (!k) syntax::lex_error(*cur.src, "invalid keyword [" + std::string(w) + "]");
    t.kind = *k;
    t.text = w;
  } else if (cur.at_number()) {
    t.kind = token_kind::integer;
    t.value = cur.number(false, &t.text);
  } else {
    cur.invalid_character();
  }
  return t;
}

}  // namespace orvan::bcs
