#include "script/ids_lexer.hpp"

namespace orvan::ids {

using namespace script_lex;

namespace {

token_kind single_kind(char c) {
  switch (c) {
    case '(':
      return token_kind::lparen;
    case ')':
      return token_kind::rparen;
    case ':':
      return token_kind::colon;
    case '*':
      return token_kind::star;
    case ',':
      return token_kind::comma;
    default:
      return token_kind::end;
  }
}

}  // namespace

token ids_lexer::next() {
  cur.skip_blanks();
  token t;
  if (cur.at_end()) return t;
  char c = cur.peek();
  if (token_kind k = single_kind(c); k != token_kind::end) {
    t.kind = k;
    t.text = cur.take(1);
  } else if (is_letter(c) || c == '_') {
    t.kind = token_kind::word;
    t.text = cur.take_while(is_word_char);
  } else if (cur.at_number()) {
    t.kind = token_kind::number;
    t.value = cur.number(true, &t.text);
  } else {
    cur.invalid_character();
  }
  return t;
}

}  // namespace orvan::ids
