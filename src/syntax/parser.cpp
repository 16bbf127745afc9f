/*
 * Keeps one token of lookahead over the lexer: has_look tells whether look is still unconsumed,
 * and the reading functions go through peek to fill it.
 */
#include "syntax/parser.hpp"

namespace orvan::syntax {

parser make_parser(source& src) {
  parser p;
  p.lx = make_lexer(src);
  return p;
}

source& source_of(parser& p) {
  return *p.lx.src;
}

const token& peek(parser& p) {
  if (!p.has_look) {
    p.look = next_token(p.lx);
    p.has_look = true;
  }
  return p.look;
}

token advance(parser& p) {
  peek(p);
  p.has_look = false;
  return p.look;
}

bool at(parser& p, tok kind) {
  return peek(p).kind == kind;
}

bool accept(parser& p, tok kind) {
  if (!at(p, kind)) return false;
  advance(p);
  return true;
}

void fail_at_next(parser& p, const std::string& message) {
  // Forces the token to be read, so that the source's position describes it.
  peek(p);
  parse_error(source_of(p), message);
}

token expect(parser& p, tok kind, std::string_view what) {
  if (!at(p, kind)) fail_at_next(p, "expected " + std::string(what));
  return advance(p);
}

token expect(parser& p, tok kind) {
  return expect(p, kind, token_name(kind));
}

// Overwrites any token already peeked, and leaves the source's position where it was.
void step_back(parser& p, const token& t) {
  p.look = t;
  p.has_look = true;
}

}  // namespace orvan::syntax
