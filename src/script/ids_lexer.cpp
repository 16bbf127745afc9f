/*
 * Cuts IDS text into tokens, choosing the branch by the first character after blanks and comments
 * and leaving the scanning and position keeping to the shared cursor.
 */
#include "script/ids_lexer.hpp"

namespace orvan::ids {

using namespace script_lex;

namespace {

constexpr std::pair<char, token_kind> singles[] = {{'(', token_kind::lparen},
                                                   {')', token_kind::rparen},
                                                   {':', token_kind::colon},
                                                   {'*', token_kind::star},
                                                   {',', token_kind::comma}};

}  // namespace

token ids_lexer::next() {
  cur.skip_blanks();
  token t;
  if (cur.at_end()) return t;
  char c = cur.peek();
  if (token_kind k = single_char_kind(c, singles, token_kind::end); k != token_kind::end) {
    t.kind = k;
    t.text = cur.take(1);
  } else if (is_letter(c) || c == '_') {
    t.kind = token_kind::word;
    // A word runs on through digits, dots, hyphens and #, so A-5 is one word, while -5 on its own
    // is a number.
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
