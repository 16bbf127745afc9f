// Tokens of BCS text: the eight keywords, integers, strings between double quotes or
// tildes, and the characters ( ) [ ] . ! .
#pragma once

#include <cstdint>
#include <string_view>

#include "script/script_lex.hpp"

namespace orvan::bcs {

enum class token_kind {
  end,
  sc,
  cr,
  co,
  tr,
  rs,
  re,
  ac,
  ob,
  integer,
  string,
  lparen,
  rparen,
  lbracket,
  rbracket,
  dot,
  bang
};

struct token {
  token_kind kind = token_kind::end;
  std::string_view text;   // a string's text without its delimiters (a view into the buffer)
  std::int32_t value = 0;  // of an integer
};

struct bcs_lexer {
  script_lex::cursor cur;
  explicit bcs_lexer(syntax::source& src) : cur(src) {}
  // The next token, moving its source over it. Fails with the LEXER errors
  // "invalid keyword [%s]", "invalid character [%s]", "unterminated comment",
  // "unterminated string" and "number out of range [%s]".
  token next();
};

}  // namespace orvan::bcs
