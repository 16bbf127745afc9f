// Tokens of BAF source: the keywords IF THEN END RESPONSE ANYONE ActionOverride
// (case-sensitive), words (a letter, then letters, digits, '_', '#' and '-'), integers,
// strings between double quotes or tildes, @N translation references, and the characters
// ( ) [ ] . , # ! . The lexer keeps its own position over the text it was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_lex.hpp"

namespace orvan::baf {

enum class token_kind : std::uint8_t {
  end,
  kw_if,
  kw_then,
  kw_end,
  kw_response,
  kw_anyone,
  kw_action_override,
  word,
  integer,
  dq_string,     // "text"
  tilde_string,  // ~text~
  tra_ref,       // @N
  lparen,
  rparen,
  lbracket,
  rbracket,
  dot,
  comma,
  hash,
  bang
};

// How a token kind is named in messages: a keyword's spelling, "(", "a word", ...
const char* token_name(token_kind kind);

struct token {
  token_kind kind = token_kind::end;
  // A word as written; a string's text without its delimiters (a view into the source).
  std::string_view text;
  std::int32_t value = 0;  // of an integer or a translation reference
  script_lex::position_mark at;
};

struct baf_lexer {
  script_lex::basic_cursor<script_lex::own_position> cur;

  // name: what reports call the text.
  baf_lexer(std::string name, std::string_view text)
      : cur(text, script_lex::own_position{text, std::move(name), false, {}}) {}

  // The next token. Fails with the LEXER errors "invalid character [%s]", "unterminated
  // comment", "unterminated string" and "number out of range [%s]".
  token next();

  const script_lex::own_position& position() const { return cur.position; }
};

}  // namespace orvan::baf
