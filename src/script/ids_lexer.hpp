// Tokens of IDS tables: numbers (decimal, or hexadecimal after a lower-case "0x"), words,
// and the single characters ( ) : * , that parameter lists are made of.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/util.hpp"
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
  explicit ids_lexer(std::shared_ptr<util::lex_buffer> buffer) : cur(std::move(buffer)) {}
  // The next token, moving the current parse context over it. Fails with the LEXER
  // errors "invalid character [%s]", "unterminated comment" and "number out of range [%s]".
  token next();
};

}  // namespace orvan::ids
