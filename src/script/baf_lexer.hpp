// Tokens of BAF source: the keywords IF THEN END RESPONSE ANYONE ActionOverride
// (case-sensitive), words (a letter, then letters, digits, '_', '#' and '-'), integers,
// strings between double quotes or tildes, @N translation references, and the characters
// ( ) [ ] . , # ! . The lexer moves over a source, which keeps the position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/script_lex.hpp"
#include "syntax/source.hpp"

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

// Where a token lies in its source: the source's position right after it (line, column,
// width, extent), so that a report can be made at that token later on.
struct mark {
  int line = 1;
  int column = 0;
  int token_length = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};
mark here(const syntax::source& src);
// Puts the source back at a marked token (for a report about it).
void move_to(syntax::source& src, const mark& m);

struct token {
  token_kind kind = token_kind::end;
  // A word as written; a string's text without its delimiters (a view into the source).
  std::string_view text;
  std::int32_t value = 0;  // of an integer or a translation reference
  baf::mark at;
};

struct baf_lexer {
  script_lex::cursor cur;

  explicit baf_lexer(syntax::source& src) : cur(src) {}

  // The next token, moving the source over it. Fails with the LEXER errors "invalid
  // character [%s]", "unterminated comment", "unterminated string" and "number out of range
  // [%s]".
  token next();

  syntax::source& source() const { return *cur.src; }
};

}  // namespace orvan::baf
