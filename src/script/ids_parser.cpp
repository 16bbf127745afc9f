/*
 * Parses IDS tables by recursive descent with one token of lookahead, held in cur. The constructor
 * reads the first token, and the parsing methods leave cur on the first token they did not use.
 * The exception is type_of_current, which only looks, so parameter steps past the type itself.
 */
#include "script/ids_parser.hpp"

#include <string>

#include "script/ids_lexer.hpp"

namespace orvan::ids {

namespace {

struct parser {
  ids_lexer lex;
  token cur;

  explicit parser(syntax::source& src) : lex(src) { cur = lex.next(); }

  void advance() { cur = lex.next(); }
  bool at(token_kind k) const { return cur.kind == k; }
  [[noreturn]] void syntax_error() { syntax::parse_error(*lex.cur.src, "syntax error"); }

  // Any number of words, concatenated.
  std::string words() {
    std::string s;
    while (at(token_kind::word)) {
      s += cur.text;
      advance();
    }
    return s;
  }

  param_kind type_of_current() {
    // A bare number in the type's place counts as an object, whatever its value.
    if (at(token_kind::number)) return param_kind::object;
    if (!at(token_kind::word)) syntax_error();
    if (cur.text == "O") return param_kind::object;
    if (cur.text == "A") return param_kind::action;
    if (cur.text == "P") return param_kind::point;
    if (cur.text == "S") return param_kind::string;
    if (cur.text == "I") return param_kind::integer;
    syntax::parse_error(*lex.cur.src, "unknown argument type [" + std::string(cur.text) + "]");
  }

  ids_param parameter() {
    ids_param p;
    p.param_type = type_of_current();
    advance();
    if (!at(token_kind::colon)) syntax_error();
    advance();
    // For I:Slot*SLOTS the name is Slot and the table SLOTS. Without the star this call takes all
    // the words and param_ids stays empty.
    p.param_name = words();
    if (at(token_kind::star)) advance();
    p.param_ids = words();
    if (at(token_kind::comma)) advance();
    return p;
  }

  ids_entry entry() {
    ids_entry e;
    // The caller has checked that the current token is a number, so its value is set.
    e.value = cur.value;
    advance();
    e.name = words();
    if (at(token_kind::lparen)) {
      // A missing closing parenthesis cannot loop forever: at the end of the text type_of_current
      // raises a syntax error.
      advance();
      while (!at(token_kind::rparen)) e.params.push_back(parameter());
      advance();
    }
    return e;
  }

  std::vector<ids_entry> table() {
    std::vector<ids_entry> entries;
    while (at(token_kind::number)) entries.push_back(entry());
    if (!at(token_kind::end)) syntax_error();
    return entries;
  }
};

}  // namespace

std::vector<ids_entry> parse_ids(syntax::source& src) {
  parser p(src);
  return p.table();
}

}  // namespace orvan::ids
