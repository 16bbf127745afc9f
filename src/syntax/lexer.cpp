/*
 * Turns source text into tokens, one per next_token call. next_token looks at the byte at lx.pos,
 * skips blanks and comments in a loop, and passes longer forms to helpers. Two positions move
 * together: lx.pos, where scanning resumes, and the source's line and column, which reports use; a
 * path that consumes text has to update both before it returns or raises an error. Words are
 * looked up in a keyword table and become STRING tokens when absent. Token text is a view into the
 * source, so the source must stay alive and unchanged while tokens are in use.
 */
#include "syntax/lexer.hpp"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

namespace orvan::syntax {

namespace {

struct spelling {
  std::string_view word;
  tok kind;
};

// A plain keyword yields one row, a synonym keyword two rows with the same kind. The keyword's own
// name comes first, and token_name relies on that order to report it rather than the synonym.
#define ORVAN_SPELL_PLAIN(name) {#name, tok::name},
#define ORVAN_SPELL_SYNONYM(name, synonym) {#name, tok::name}, {synonym, tok::name},
constexpr spelling spellings[] = {ORVAN_PLAIN_KEYWORDS(ORVAN_SPELL_PLAIN)
                                      ORVAN_SYNONYM_KEYWORDS(ORVAN_SPELL_SYNONYM)};
#undef ORVAN_SPELL_PLAIN
#undef ORVAN_SPELL_SYNONYM
static_assert(std::size(spellings) == 93, "the keyword table has 93 spellings");

// Built once, on the first call. The keys are views of string literals, so they stay valid for the
// whole run.
const std::unordered_map<std::string_view, tok>& keyword_table() {
  static const std::unordered_map<std::string_view, tok> table = [] {
    std::unordered_map<std::string_view, tok> t;
    t.reserve(2 * std::size(spellings));
    for (const spelling& s : spellings) t.emplace(s.word, s.kind);
    return t;
  }();
  return table;
}

// Indexed by a kind's distance from tok::STRING, so the order here must match the order of the
// kinds from STRING onward; a misplaced entry would give tokens the wrong name in reports.
constexpr std::string_view other_names[] = {
    "STRING",    "SOUND",       "STRING_REF", "FORCED_STRING_REF",
    "TRANS_REF", "(",           ")",          "+",
    "-",         "*",           "/",          "=",
    "==",        ">",           ">=",         "<",
    "<=",        "end of input"};

// Plain ASCII ranges, independent of the locale: bytes of 128 and above match nothing, so accented
// letters are accepted only inside delimited texts and comments.
bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool is_word_char(unsigned char c) {
  return is_alnum(c) || c == '_' || c == '-' || c == '.' || c == '#';
}

token simple(lexer& lx, tok kind, std::size_t start, std::size_t end) {
  advance(*lx.src, start, end);
  lx.pos = end;
  return token{kind, {}, 0};
}

// A symbol that forms a longer one when "=" follows.
token with_equals(lexer& lx, std::size_t i, tok longer, tok alone) {
  const std::string& s = lx.src->text;
  if (i + 1 < s.size() && s[i + 1] == '=') return simple(lx, longer, i, i + 2);
  return simple(lx, alone, i, i + 1);
}

[[noreturn]] void invalid_character(lexer& lx, std::size_t at) {
  advance(*lx.src, at, at + 1);
  lx.pos = at + 1;
  invalid_character_error(*lx.src, lx.src->text[at]);
}

// A "%" at `at` in D source: a %NAME% there is an installer variable, any other "%" an
// invalid character.
[[noreturn]] void installer_variable(lexer& lx, std::size_t at) {
  const std::string& s = lx.src->text;
  std::size_t j = at + 1;
  while (j < s.size() && is_word_char(static_cast<unsigned char>(s[j]))) ++j;
  // The name must be non-empty and closed by a second "%". "%A%" at 0 leaves j at 2 and reports
  // all three characters, while "%%" and "%A B%" fail on the first "%" alone.
  if (j == at + 1 || j >= s.size() || s[j] != '%') invalid_character(lx, at);
  advance(*lx.src, at, j + 1);
  lx.pos = j + 1;
  lex_error(*lx.src, "installer variable [" + s.substr(at, j + 1 - at) +
                         "]: D files cannot use installer variables");
}

// "#", "!" or "@" at `start`, followed by a number. `signed_ok`: an optional "-".
token reference(lexer& lx, tok kind, std::size_t start, bool signed_ok) {
  const std::string& s = lx.src->text;
  std::size_t n = s.size();
  std::size_t i = start + 1;
  bool negative = false;
  if (signed_ok && i < n && s[i] == '-') {
    negative = true;
    ++i;
  }
  // With no digit the symbol itself is reported, even if a "-" was passed. "@-5" ends here too,
  // because TRANS_REF is read without signed_ok.
  if (i >= n || !is_digit(static_cast<unsigned char>(s[i]))) invalid_character(lx, start);
  // Accumulate as a negative value so that the most negative number fits.
  std::int64_t value = 0;
  bool overflow = false;
  for (; i < n && is_digit(static_cast<unsigned char>(s[i])); ++i) {
    // After an overflow the value stops growing, but the loop still consumes the remaining digits
    // so that the error quotes the whole number.
    if (!overflow) {
      value = value * 10 - (s[i] - '0');
      if (value < min_number) overflow = true;
    }
  }
  // "#12" has accumulated -1, then -12, and is turned to 12 here; "#-12" keeps -12. The upper
  // limit can only be checked after this change of sign.
  if (!negative) {
    value = -value;
    if (value > max_number) overflow = true;
  }
  advance(*lx.src, start, i);
  lx.pos = i;
  if (overflow) lex_error(*lx.src, "number out of range [" + s.substr(start, i - start) + "]");
  return token{kind, {}, value};
}

// A text between delimiters (tildes, double quotes or brackets), line ends included.
token delimited(lexer& lx, tok kind, std::size_t start, char close) {
  const std::string& s = lx.src->text;
  const void* found = std::memchr(s.data() + start + 1, close, s.size() - start - 1);
  if (!found) {
    // An unclosed "[" counts as a stray character, not as an unterminated string.
    if (close == ']') invalid_character(lx, start);
    // Reported where the text opens.
    advance(*lx.src, start, start + 1);
    lex_error(*lx.src, "unterminated string");
  }
  // end is one past the closing delimiter. For "~ab~" at 0 it is 4, and the text is the 2
  // characters from index 1; "~~" gives an empty text.
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - s.data()) + 1;
  advance_multiline(*lx.src, start, end);
  lx.pos = end;
  return token{kind, std::string_view(s).substr(start + 1, end - start - 2), 0};
}

// Skips a block comment opened at `start`; comments nest.
void block_comment(lexer& lx, std::size_t start) {
  const std::string& s = lx.src->text;
  std::size_t n = s.size();
  std::size_t run = start;  // start of the bytes not yet counted into the column
  std::size_t i = start + 2;
  // Line feeds are counted while scanning, unlike in a scan that waits for the close, so the
  // opening position has to be saved for the error below.
  const int opened_line = lx.src->line;
  const int opened_column = lx.src->column;
  int depth = 1;
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      // Each line's bytes are passed on before its line feed is counted, which keeps every range
      // on one line. An empty line has nothing to pass.
      if (i > run) advance(*lx.src, run, i);
      newline(*lx.src);
      run = ++i;
    } else if (c == '*' && i + 1 < n && s[i + 1] == '/') {
      i += 2;
      if (--depth == 0) {
        advance(*lx.src, run, i);
        lx.pos = i;
        return;
      }
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      ++depth;
    } else {
      ++i;
    }
  }
  // Reported where the comment opens: back to its line and column.
  lx.src->line = opened_line;
  lx.src->column = opened_column;
  advance(*lx.src, start, start + 2);
  lx.pos = n;
  lex_error(*lx.src, "unterminated comment");
}

}  // namespace

lexer make_lexer(source& src) {
  lexer lx;
  lx.src = &src;
  // The UTF-8 byte-order mark that editors put at the start of a file is no text. A text
  // embedded in a file (its reports only warn) is not the start of one.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  // Only lx.pos skips the mark; the source is not advanced, so the mark adds nothing to the first
  // line's columns.
  if (!src.warn_only && std::string_view(src.text).starts_with(byte_order_mark))
    lx.pos = byte_order_mark.size();
  return lx;
}

// The match is exact and case-sensitive, and covers the whole word.
std::optional<tok> keyword(std::string_view word) {
  const auto& table = keyword_table();
  auto it = table.find(word);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Counts distinct spellings: emplace ignores a word already present, so a repeated spelling would
// make this smaller than the array.
std::size_t keyword_count() {
  return keyword_table().size();
}

std::string_view token_name(tok kind) {
  std::size_t k = static_cast<std::size_t>(kind);
  std::size_t first_other = static_cast<std::size_t>(tok::STRING);
  // Kinds from STRING on have no row in spellings, so they must be answered before the search.
  if (k >= first_other) return other_names[k - first_other];
  for (const spelling& s : spellings)
    if (s.kind == kind) return s.word;
  return "?";
}

token next_token(lexer& lx) {
  const std::string& s = lx.src->text;
  const std::size_t n = s.size();
  for (;;) {
    std::size_t i = lx.pos;
    if (i >= n) {
      // An empty range at the end makes end of input the current token for reports. lx.pos stays
      // put, so further calls return eof again.
      advance(*lx.src, n, n);
      return token{tok::eof, {}, 0};
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case ' ':
      case '\r':
      case '\f': {
        std::size_t j = i + 1;
        while (j < n && (s[j] == ' ' || s[j] == '\r' || s[j] == '\f')) ++j;
        advance(*lx.src, i, j);
        lx.pos = j;
        continue;
      }
      case '\t':
        tab(*lx.src);
        lx.pos = i + 1;
        continue;
      case '\n':
        newline(*lx.src);
        lx.pos = i + 1;
        continue;
      case '/':
        if (i + 1 < n && s[i + 1] == '*') {
          block_comment(lx, i);
          continue;
        }
        if (i + 1 < n && s[i + 1] == '/') {
          const void* nl = std::memchr(s.data() + i + 2, '\n', n - i - 2);
          if (!nl) {
            advance(*lx.src, i, n);
            lx.pos = n;
            continue;  // end of input inside a line comment
          }
          // The comment's characters are not passed to the source, only its line end is counted;
          // lx.pos resumes after the line feed.
          newline(*lx.src);
          lx.pos = static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) + 1;
          continue;
        }
        return simple(lx, tok::DIVIDE, i, i + 1);
      case '=':
        return with_equals(lx, i, tok::EQUALSEQUALS, tok::EQUALS);
      case '>':
        return with_equals(lx, i, tok::GTE, tok::GT);
      case '<':
        return with_equals(lx, i, tok::LTE, tok::LT);
      case '(':
        return simple(lx, tok::LPAREN, i, i + 1);
      case ')':
        return simple(lx, tok::RPAREN, i, i + 1);
      case '+':
        return simple(lx, tok::PLUS, i, i + 1);
      // A minus here never joins a number: "-5" gives MINUS and then the STRING "5". Inside a word
      // it is an ordinary character, so "a-b" is one token.
      case '-':
        return simple(lx, tok::MINUS, i, i + 1);
      case '*':
        return simple(lx, tok::TIMES, i, i + 1);
      case '[':
        return delimited(lx, tok::SOUND, i, ']');
      case '~':
        return delimited(lx, tok::STRING, i, '~');
      case '"':
        return delimited(lx, tok::STRING, i, '"');
      case '#':
        return reference(lx, tok::STRING_REF, i, true);
      case '!':
        return reference(lx, tok::FORCED_STRING_REF, i, true);
      case '@':
        return reference(lx, tok::TRANS_REF, i, false);
      default:
        break;
    }
    if (c == '%' && lx.d_language) installer_variable(lx, i);
    // "_" may start a word only when d_language is set, though it can continue one in either case.
    // "-", "." and "#" also continue a word without being able to start it.
    if (!is_alnum(c) && !(c == '_' && lx.d_language)) invalid_character(lx, i);
    std::size_t j = i + 1;
    while (j < n && is_word_char(static_cast<unsigned char>(s[j]))) ++j;
    std::string_view word = std::string_view(s).substr(i, j - i);
    advance(*lx.src, i, j);
    lx.pos = j;
    // Every keyword starts with an upper-case letter.
    if (c >= 'A' && c <= 'Z') {
      if (auto k = keyword(word)) return token{*k, {}, 0};
    }
    // The last field marks a bare word, which sets it apart from a STRING read between delimiters.
    // Digits alone arrive here as well, so "12" is a STRING whose value field is 0.
    return token{tok::STRING, word, 0, true};
  }
}

}  // namespace orvan::syntax
