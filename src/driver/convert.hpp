// Translation conversion of D and TP2 source: --traify moves every literal string into a
// new TRA file and leaves @N in its place; --forceify puts the number of each literal that
// DIALOG.TLK already holds in front of it (!N ~text~). The file is parsed only to learn
// which literals it holds; the rewriting is a series of search-and-replace passes over its
// bytes, so everything else in it stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.hpp"
#include "dialog/tra.hpp"
#include "game/load.hpp"
#include "game/tlk.hpp"
#include "syntax/source.hpp"

namespace orvan::driver {

// Every occurrence of `search`, left to right, replaced by `replacement`, both taken
// literally.
std::string replace_literally(std::string_view text, std::string_view search,
                              std::string_view replacement);

// A text as TRA or D source: between tildes, or between double quotes when it holds a tilde.
std::string tra_literal(std::string_view text);

// --traify on the working text: the rewritten source and the TRA file, numbered from
// `first` in the order of the literals.
struct traified {
  std::string source;
  std::string tra;
};
traified traify_text(std::string source, const std::vector<tlk::literal_text>& literals,
                     std::int64_t first);

// --forceify on the working text; a literal that DIALOG.TLK does not hold is warned about
// once per form of delimiters and left as it is.
std::string forceify_text(std::string source, const std::vector<tlk::literal_text>& literals,
                          load::game& g);

// A grammar that source files of one extension are parsed with for their literals.
struct source_grammar {
  std::string extension;  // upper-cased
  std::string timing_label;
  // Parses the whole source, noting its literals in the resolver's record.
  std::function<void(syntax::source&, const tra::resolver&)> parse;
};
// The grammars of the D and TP2 files that can be converted.
std::vector<source_grammar> convertible_grammars();

// The two operations on a file: `input` parsed by the grammar of its extension, the result
// written to `output` (and for --traify its TRA file beside it). The outputs are written
// only when the whole conversion has succeeded, each at once, so a failure leaves every
// file as it was.
void traify_file(orvan::run& r, const std::string& input, const std::string& output,
                 std::int64_t first,
                 const std::vector<source_grammar>& grammars = convertible_grammars());
void forceify_file(load::game& g, const std::string& input, const std::string& output,
                   const std::vector<source_grammar>& grammars = convertible_grammars());

}  // namespace orvan::driver
