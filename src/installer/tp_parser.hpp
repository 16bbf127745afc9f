// The TP2 and install-log start symbols of the parser shared with D and TRA text: the
// script header, components, actions, patches, constraints, predicates and expressions of a
// TP2 file, and the (name, #language, #component) lines of the install log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialog/tra.hpp"
#include "installer/tp_ast.hpp"
#include "syntax/parser.hpp"
#include "syntax/source.hpp"

namespace orvan::tp {

// A whole TP2 file up to the end of input. Its texts are read with `texts`; by default
// translation references (@N) are kept as they are written: the script's translations are
// chosen and loaded only when it runs.
tp_file parse_tp2(syntax::source& src, const tra::resolver& texts = {});

// The lines of the install log up to the end of input: STRING STRING_REF STRING_REF each.
std::vector<log_line> parse_log(syntax::source& src);

// The entries of an APPEND_COL text: split at runs of blanks and tabs, "$" standing for "".
std::vector<std::string> column_entries(std::string_view text);

}  // namespace orvan::tp
