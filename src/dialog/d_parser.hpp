// The recursive-descent parser over the shared token stream of D, TP2, TRA and install-log
// text: one token of lookahead, PARSE errors through the common error report, the text form
// every grammar shares, and the TRA start symbol. The D, TP2 and install-log grammars are
// built on the same parser value and text rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/util.hpp"
#include "dialog/d_lexer.hpp"
#include "dialog/text_ref.hpp"
#include "game/tlk.hpp"

namespace orvan::dparse {

struct parser {
  dlex::lexer lx;
  dlex::token look;
  bool has_look = false;
};

parser make_parser(std::shared_ptr<util::lex_buffer> buffer);

// The next token, read from the lexer only when it is first asked for, so that the parsing
// context still describes the last token consumed until the parser looks further.
const dlex::token& peek(parser& p);
dlex::token advance(parser& p);
bool at(parser& p, dlex::tok kind);
// Consumes the next token when it is of this kind.
bool accept(parser& p, dlex::tok kind);
// Consumes a token of this kind, or fails with the PARSE error "expected <what>".
dlex::token expect(parser& p, dlex::tok kind, const std::string& what);
dlex::token expect(parser& p, dlex::tok kind);
// Fails with a PARSE error about the next token.
[[noreturn]] void fail_at_next(parser& p, const std::string& message);

// Whether the next token can start a text.
bool at_text(parser& p);
// text := STRING [SOUND] [STRING [SOUND]] | STRING_REF | TRANS_REF | FORCED_STRING_REF text
// A single string is both the male and the female text. @N is resolved at once when a
// game is set for translations; !N text overwrites entry N with the text (an @M there is
// followed to its own text) and stands for #N.
dlg::text_ref parse_text(parser& p);

// The TRA start symbol: { TRANS_REF = text } up to the end of input.
using tra_entries = std::vector<std::pair<std::int64_t, dlg::text_ref>>;
tra_entries parse_tra(parser& p);
// The same over a buffer (the form driver::parse_file runs).
tra_entries parse_tra_buffer(const std::shared_ptr<util::lex_buffer>& buffer);
// The same grammar with the texts as written: nothing is resolved or forced (!N text stands
// for #N), so reading a file for its numbers changes no string table.
tra_entries parse_tra_as_written(const std::shared_ptr<util::lex_buffer>& buffer);

// ---- literal collection ----
// While collection is on, every literal the text rule builds is recorded once, in the order
// of first appearance, and texts are read as written (nothing is resolved or forced). Other parsers
// that build literals record theirs with note_literal.
void start_collecting_literals();
// Turns collection off and hands over the record.
std::vector<tlk::literal_text> stop_collecting_literals();
bool collecting_literals();
void note_literal(const tlk::literal_text& literal);

}  // namespace orvan::dparse
