// The text rule every grammar over the shared token stream uses (D, TP2, TRA and the
// install log), and the TRA start symbol. The token-level core (peek, advance, at, accept,
// expect, fail_at_next) is syntax/parser.hpp; the texts resolve through a tra::resolver.
//
//   syntax::parser p = syntax::make_parser(src);
//   tra::resolver r{&translations, &game};     // {} leaves @N as references
//   dlg::text_ref t = dparse::parse_text(p, r);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dialog/text_ref.hpp"
#include "dialog/tra.hpp"
#include "syntax/parser.hpp"
#include "syntax/source.hpp"

namespace orvan::dparse {

using syntax::parser;

// Whether the next token can start a text.
bool at_text(parser& p);
// text := STRING [SOUND] [STRING [SOUND]] | STRING_REF | TRANS_REF | FORCED_STRING_REF text
// A single string is both the male and the female text. @N is resolved at once when the
// resolver has tables and a game; !N text overwrites entry N of the resolver's game with the
// text (an @M there is followed to its own text) and stands for #N. Literals are noted in the
// resolver's record when it has one.
dlg::text_ref parse_text(parser& p, const tra::resolver& r);
// The same in a grammar whose own words are STRING tokens: a word for which `own_word`
// holds is never taken as the second (female) text.
using word_test = bool (*)(const syntax::token&);
dlg::text_ref parse_text(parser& p, const tra::resolver& r, word_test own_word);

// The TRA start symbol: { TRANS_REF = text } up to the end of input.
using tra_entries = std::vector<std::pair<std::int64_t, dlg::text_ref>>;
tra_entries parse_tra(parser& p, const tra::resolver& r);
// The same over a whole source (the form syntax::parse_file runs).
tra_entries parse_tra(syntax::source& src, const tra::resolver& r);

}  // namespace orvan::dparse
