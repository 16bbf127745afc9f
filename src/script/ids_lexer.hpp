// Tokens of IDS tables: numbers (decimal, or hexadecimal after a lower-case "0x"), words,
// and the single characters ( ) : * , that parameter lists are made of.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/script_lex.hpp"

namespace orvan::ids {

enum class token_kind { end, lparen, rparen, colon, star, comma, word, number };

struct token {
  token_kind kind = token_kind::end;
  std::string_view text;   // the token as written (a view into the lexer's buffer)
  std::int32_t value = 0;  // of a number
};

struct ids_lexer {
  script_lex::cursor cur;
  explicit ids_lexer(syntax::source& src) : cur(src) {}
  // The next token, moving its source over it. Fails with the LEXER
  // errors "invalid character [%s]", "unterminated comment" and "number out of range [%s]".
  token next();
};

}  // namespace orvan::ids
