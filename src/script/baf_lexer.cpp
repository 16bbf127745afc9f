/*
 * Splits BAF source into tokens, one for each call of next(), by looking at the first character
 * after the blanks. The cursor holds the reading point, while the source holds the line, column
 * and extent of the token last read. The parser keeps one token ahead and copies its mark, so a
 * later report can be made at that token through move_to. Token text is a view, so the source text
 * must outlive the tokens.
 */
#include "script/baf_lexer.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace orvan::baf {

using namespace script_lex;

namespace {

// Letters, digits and '_', '#', '-': the characters after a BAF word's first one (no
// period, which separates the elements of a bracket).
bool is_baf_word_char(char c) {
  // '#' and '-' join a word once it has begun: A-1 is one word, while "#100" gives a hash and then
  // an integer.
  return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '-';
}

// No entry may map to token_kind::end, because next() passes that kind as the result for "no
// match".
constexpr std::pair<char, token_kind> singles[] = {
    {'(', token_kind::lparen},   {')', token_kind::rparen}, {'[', token_kind::lbracket},
    {']', token_kind::rbracket}, {'.', token_kind::dot},    {',', token_kind::comma},
    {'#', token_kind::hash},     {'!', token_kind::bang}};

constexpr std::pair<std::string_view, token_kind> keywords[] = {
    {"IF", token_kind::kw_if},
    {"END", token_kind::kw_end},
    {"THEN", token_kind::kw_then},
    {"ANYONE", token_kind::kw_anyone},
    {"RESPONSE", token_kind::kw_response},
    {"ActionOverride", token_kind::kw_action_override}};

token_kind word_kind(std::string_view w) {
  for (const auto& [keyword, kind] : keywords)
    if (w == keyword) return kind;
  // The comparison is exact, so "If" ends up here as an ordinary word.
  return token_kind::word;
}

}  // namespace

const char* token_name(token_kind kind) {
  switch (kind) {
    case token_kind::end:
      return "end of input";
    case token_kind::kw_if:
      return "IF";
    case token_kind::kw_then:
      return "THEN";
    case token_kind::kw_end:
      return "END";
    case token_kind::kw_response:
      return "RESPONSE";
    case token_kind::kw_anyone:
      return "ANYONE";
    case token_kind::kw_action_override:
      return "ActionOverride";
    case token_kind::word:
      return "a word";
    case token_kind::integer:
      return "an integer";
    case token_kind::dq_string:
      return "a string";
    case token_kind::tilde_string:
      return "a ~text~";
    case token_kind::tra_ref:
      return "an @N reference";
    case token_kind::lparen:
      return "\"(\"";
    case token_kind::rparen:
      return "\")\"";
    case token_kind::lbracket:
      return "\"[\"";
    case token_kind::rbracket:
      return "\"]\"";
    case token_kind::dot:
      return "\".\"";
    case token_kind::comma:
      return "\",\"";
    case token_kind::hash:
      return "\"#\"";
    case token_kind::bang:
      return "\"!\"";
  }
  return "a token";
}

mark here(const syntax::source& src) {
  return mark{src.line, src.column, src.token_length, src.token_start, src.token_end};
}

// Only the source moves; the cursor's own reading point stays. A caller that goes on reading must
// put the earlier mark back, as the parser's warn does.
void move_to(syntax::source& src, const mark& m) {
  src.line = m.line;
  src.column = m.column;
  src.token_length = m.token_length;
  src.token_start = m.start;
  src.token_end = m.end;
}

token baf_lexer::next() {
  cur.skip_blanks();
  token t;
  if (cur.at_end()) {
    // The end of input is a token of no width where the text ends.
    t.at = here(source());
    t.at.token_length = 0;
    // Nothing is consumed here, so further calls give the end token again.
    t.at.start = t.at.end = cur.text.size();
    return t;
  }
  char c = cur.peek();
  if (is_letter(c)) {
    t.text = cur.take_while(is_baf_word_char);
    t.kind = word_kind(t.text);
  } else if (token_kind k = single_char_kind(c, singles, token_kind::end); k != token_kind::end) {
    t.kind = k;
    t.text = cur.take(1);
  } else if (cur.at_number()) {
    t.kind = token_kind::integer;
    t.value = cur.number(false, &t.text);
  } else if (c == '"' || c == '~') {
    // The delimiters need separate kinds: the parser types "text" as a string but turns ~text~
    // into a strref.
    t.kind = c == '"' ? token_kind::dq_string : token_kind::tilde_string;
    t.text = cur.delimited_string();
  } else if (c == '@' && is_digit(cur.peek(1))) {
    std::size_t start = cur.pos++;
    std::int64_t n = 0;
    while (!cur.at_end() && is_digit(cur.text[cur.pos])) {
      // Once n passes INT32_MAX it stops growing, so a long run of digits cannot overflow 64 bits,
      // yet the loop still consumes them all. For @2147483648 the last digit takes n from
      // 214748364 to 2147483648, which is rejected below.
      if (n <= INT32_MAX) n = n * 10 + (cur.text[cur.pos] - '0');
      ++cur.pos;
    }
    cur.advance_from(start);
    t.kind = token_kind::tra_ref;
    t.text = cur.slice(start);
    if (n > INT32_MAX)
      syntax::lex_error(source(), "number out of range [" + std::string(t.text) + "]");
    t.value = static_cast<std::int32_t>(n);
  } else if (c == '%' && is_letter(cur.peek(1))) {
    // %NAME%: an installer variable, which only the installer's own texts have.
    std::size_t end = cur.pos + 1;
    while (end < cur.text.size() && is_baf_word_char(cur.text[end])) ++end;
    // The scan uses a local index, so without a closing '%' the cursor still stands on the opening
    // one when the failure is raised.
    if (end >= cur.text.size() || cur.text[end] != '%') cur.invalid_character();
    std::size_t start = cur.pos;
    cur.pos = end + 1;
    cur.advance_from(start);
    syntax::lex_error(source(), "installer variable [" + std::string(cur.slice(start)) +
                                    "]: scripts cannot use installer variables");
  } else {
    cur.invalid_character();
  }
  // Taken after the token is consumed; any earlier, the mark would describe the previous token.
  t.at = here(source());
  return t;
}

}  // namespace orvan::baf
