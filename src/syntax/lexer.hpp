// The tokenizer shared by D dialogue source, TRA translation files, TP2 installer scripts
// and the install log. It reads bytes without any character-set conversion, skips blanks
// and comments (block comments nest), and keeps the line and column of its source up to
// date so that errors can name the offending token.
//
//   syntax::source src = syntax::make_source(r, "x.tp2", text);
//   syntax::lexer lx = syntax::make_lexer(src);      // src must outlive lx
//   for (syntax::token t = next_token(lx); t.kind != syntax::tok::eof; t = next_token(lx)) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "syntax/source.hpp"

namespace orvan::syntax {

// Tokens named after a keyword of the same spelling. Each has exactly one spelling.
#define ORVAN_PLAIN_KEYWORDS(X) \
  X(ACTION_IF)                  \
  X(ADD_KIT)                    \
  X(ADD_MUSIC)                  \
  X(ALLOW_MISSING)              \
  X(APPEND)                     \
  X(APPENDI)                    \
  X(APPEND_COL)                 \
  X(ASK_EVERY_COMPONENT)        \
  X(AT_EXIT)                    \
  X(AT_INTERACTIVE_EXIT)        \
  X(AT_INTERACTIVE_UNINSTALL)   \
  X(AT_UNINSTALL)               \
  X(AUTHOR)                     \
  X(AUTO_TRA)                   \
  X(BACKUP)                     \
  X(BEGIN)                      \
  X(CHAIN2)                     \
  X(COMPILE)                    \
  X(COPY)                       \
  X(COPY_EXISTING)              \
  X(COPY_EXISTING_REGEXP)       \
  X(COPY_RANDOM)                \
  X(COPY_TRANS)                 \
  X(DELETE_BYTES)               \
  X(DO)                         \
  X(ELSE)                       \
  X(END)                        \
  X(EXIT)                       \
  X(EXTEND_TOP)                 \
  X(EXTEND_TOP_REGEXP)          \
  X(EXTEND_BOTTOM_REGEXP)       \
  X(EXTERN)                     \
  X(FAIL)                       \
  X(FLAGS)                      \
  X(FORBID_FILE)                \
  X(GOTO)                       \
  X(IF)                         \
  X(IF_EVAL)                    \
  X(INSERT_BYTES)               \
  X(INTERJECT)                  \
  X(JOURNAL)                    \
  X(LANGUAGE)                   \
  X(MENU_STYLE)                 \
  X(MKDIR)                      \
  X(PRINT)                      \
  X(RANDOM_SEED)                \
  X(READ_BYTE)                  \
  X(READ_SHORT)                 \
  X(READ_LONG)                  \
  X(REPLACE)                    \
  X(REPLACE_SAY)                \
  X(REPLACE_TEXTUALLY)          \
  X(REPLY)                      \
  X(REQUIRE_FILE)               \
  X(SAY)                        \
  X(SET_WEIGHT)                 \
  X(STRING_SET)                 \
  X(THEN)                       \
  X(UNLESS)                     \
  X(USING)                      \
  X(UNINSTALL)                  \
  X(WEIGHT)                     \
  X(WRITE_ASCII)                \
  X(WRITE_BYTE)                 \
  X(WRITE_LONG)                 \
  X(WRITE_SHORT)                \
  X(FILE_EXISTS)                \
  X(FILE_EXISTS_IN_GAME)        \
  X(FILE_SIZE)                  \
  X(FILE_CONTAINS)              \
  X(AND)                        \
  X(OR)                         \
  X(NOT)

// Tokens with two spellings: the token's own name and a synonym.
#define ORVAN_SYNONYM_KEYWORDS(X)   \
  X(ADD_STATE_TRIGGER, "A_S_T")     \
  X(ADD_TRANS_TRIGGER, "A_T_T")     \
  X(CHAIN3, "CHAIN")                \
  X(EXTEND_BOTTOM, "EXTEND")        \
  X(IF_SIZE_IS, "I_S_I")            \
  X(INTERJECT_COPY_TRANS, "I_C_T")  \
  X(REPLACE_ACTION_TEXT, "R_A_T")   \
  X(REPLACE_BCS_BLOCK, "R_B_B")     \
  X(REPLACE_STATE_TRIGGER, "R_S_T") \
  X(REPLACE_TRIGGER_TEXT, "R_T_T")

#define ORVAN_TOKEN_PLAIN(name) name,
#define ORVAN_TOKEN_SYNONYM(name, synonym) name,
enum class tok : std::uint8_t {
  ORVAN_PLAIN_KEYWORDS(ORVAN_TOKEN_PLAIN) ORVAN_SYNONYM_KEYWORDS(ORVAN_TOKEN_SYNONYM)
  // Tokens that are not keywords.
  STRING,             // a word, ~text~ or "text"
  SOUND,              // [text]
  STRING_REF,         // #N
  FORCED_STRING_REF,  // !N
  TRANS_REF,          // @N
  LPAREN,
  RPAREN,
  PLUS,
  MINUS,
  TIMES,
  DIVIDE,
  EQUALS,
  EQUALSEQUALS,
  GT,
  GTE,
  LT,
  LTE,
  eof,
};
#undef ORVAN_TOKEN_PLAIN
#undef ORVAN_TOKEN_SYNONYM

struct token {
  tok kind = tok::eof;
  // STRING and SOUND: the text carried (a word itself, or the bytes between the
  // delimiters). It views the source's text and stays valid as long as the source does.
  std::string_view text;
  // STRING_REF, FORCED_STRING_REF and TRANS_REF: the number.
  std::int64_t number = 0;
  // STRING: written as a bare word rather than between delimiters. A grammar with words of
  // its own beyond the keyword table (the D grammar's) tells them from texts by this.
  bool word = false;
};

// Numbers after "#", "!" and "@" are signed 32-bit values; a longer number is an error.
inline constexpr std::int64_t min_number = -2147483648LL;
inline constexpr std::int64_t max_number = 2147483647LL;

struct lexer {
  source* src = nullptr;  // the text and the position, kept up to date by next_token
  std::size_t pos = 0;    // next byte to read
  // D source: a word may also start with "_" (D files name dialogues so), and a %NAME%
  // outside a text is reported as an installer variable, which D files cannot use. In
  // the other languages both are invalid characters.
  bool d_language = false;
};

lexer make_lexer(source& src);

// The next token. Lexer errors ("invalid character [%s]", "unterminated comment", a number
// out of range) are reported through the common error report and fail.
token next_token(lexer& lx);

// The token of a keyword spelling (case-sensitive, synonyms included).
std::optional<tok> keyword(std::string_view word);
// Number of keyword spellings.
std::size_t keyword_count();

// The name of a token kind for messages: a keyword's spelling, or STRING, SOUND, "=" ...
std::string_view token_name(tok kind);

}  // namespace orvan::syntax
