// The recursive-descent core over the shared token stream of D, TP2, TRA and install-log
// text: one token of lookahead and PARSE errors through the common report at the source's
// position. The grammars (dialog/d_parser.hpp has the text rule and TRA files) build on it.
//
//   syntax::source src = syntax::make_source(r, name, text);   // or under syntax::parse_string
//   syntax::parser p = syntax::make_parser(src);
//   syntax::expect(p, syntax::tok::BEGIN);
//   if (syntax::accept(p, syntax::tok::LPAREN)) ...
//   syntax::fail_at_next(p, "expected a state");
#pragma once

#include <string>
#include <string_view>

#include "syntax/lexer.hpp"
#include "syntax/source.hpp"

namespace orvan::syntax {

struct parser {
  lexer lx;
  token look;
  bool has_look = false;
};

parser make_parser(source& src);
// The source the parser reads (for reports of its own).
source& source_of(parser& p);

// The next token, read from the lexer only when it is first asked for, so that the source
// still describes the last token consumed until the parser looks further.
const token& peek(parser& p);
token advance(parser& p);
bool at(parser& p, tok kind);
// Consumes the next token when it is of this kind.
bool accept(parser& p, tok kind);
// Consumes a token of this kind, or fails with the PARSE error "expected <what>" (the text
// is built only then).
token expect(parser& p, tok kind, std::string_view what);
token expect(parser& p, tok kind);
// Fails with a PARSE error about the next token.
[[noreturn]] void fail_at_next(parser& p, const std::string& message);
// Puts a token taken with advance back, so that the next peek gives it again.
void step_back(parser& p, const token& t);

}  // namespace orvan::syntax
