/*
 * Parses TP2 scripts and the install log by recursive descent with one token of lookahead,
 * building lists and expression trees without running anything. parse_tp2 goes through tp2_file to
 * the components and their actions, and from there to patches, constraints, conditions and
 * expressions; parse_log goes through log_lines. The token position inside the shared parser
 * object is the state the functions pass along, so the order of their calls is the grammar. The
 * list readers stop at the first token they do not know and leave it for their caller, which
 * accepts it or reports the error.
 */
#include "installer/tp_parser.hpp"

#include <utility>

#include "common/text.hpp"
#include "dialog/d_parser.hpp"
#include "dialog/tra.hpp"
#include "installer/tp_text.hpp"

namespace orvan::tp {

using syntax::tok;

namespace {

// The token stream, and what the script's texts are read with: by default they keep their
// @N, since the script's translations are chosen and loaded only when it runs.
struct parser {
  syntax::parser core;
  tra::resolver texts;
};

// This and the next five functions forward to the shared parser's core, so the grammar below can
// hand around one object that also holds the resolver.
const syntax::token& peek(parser& p) {
  return syntax::peek(p.core);
}
syntax::token advance(parser& p) {
  return syntax::advance(p.core);
}
bool at(parser& p, tok kind) {
  return syntax::at(p.core, kind);
}
// Unlike at, it takes the token when the kind matches, so a true result means the input has moved
// on.
bool accept(parser& p, tok kind) {
  return syntax::accept(p.core, kind);
}
syntax::token expect(parser& p, tok kind, const std::string& what) {
  return syntax::expect(p.core, kind, what);
}
// The noreturn mark lets expr_primary and predicate_atom end in this call without returning a
// value.
[[noreturn]] void fail_at_next(parser& p, const std::string& message) {
  syntax::fail_at_next(p.core, message);
}

// Reads a text that may be a translation reference, with the resolver the parser was built with.
// string_of is the counterpart for literal strings such as file names, which do not go through the
// resolver.
text_ref text(parser& p) {
  return dparse::parse_text(p.core, p.texts);
}

std::string string_of(parser& p, const std::string& what) {
  return std::string(expect(p, tok::STRING, what).text);
}

// A STRING read as an integer: "Not An Integer" at that token otherwise.
std::int64_t integer_of(parser& p, const std::string& what) {
  syntax::token t = expect(p, tok::STRING, what);
  return syntax::int_of_token(syntax::source_of(p.core), t.text);
}

// Takes STRING tokens greedily and may return an empty list. The grammar cannot place another
// STRING item directly after such a list, since it would be swallowed as one more entry.
std::vector<std::string> strings(parser& p) {
  std::vector<std::string> r;
  while (at(p, tok::STRING)) r.emplace_back(advance(p).text);
  return r;
}

// A missing USING and a USING without names both give an empty list, so callers cannot tell them
// apart.
std::vector<std::string> using_clause(parser& p) {
  if (!accept(p, tok::USING)) return {};
  return strings(p);
}

// ---- expressions ----
// Loosest to tightest: AND, OR, "+" "-", "*" "/", ">" ">=" "<" "<=", then the operand:
// a STRING, a parenthesised expression or NOT operand, optionally followed by "=" and the
// whole rest of the expression.
//
// Evaluating an expression or a condition, and freeing it, walks its tree recursively, and
// so does the parser on parentheses, NOT and "=": every operator, parenthesis and NOT of one
// expression (or condition) counts, and past max_nesting the text is a PARSE error instead
// of a stack exhausted later.

constexpr int max_nesting = 1000;

// The counter is shared by reference through one whole expression or condition and is not lowered
// on the way back, so it bounds the total and not just the depth: the 1000th operator or
// parenthesis is accepted, the 1001st fails. Callers have already taken that token, so the error
// is placed at the one after it.
void deeper(parser& p, int& nesting, const char* what) {
  if (++nesting > max_nesting)
    fail_at_next(p, util::format("%s nested more than %d deep", what, max_nesting));
}

expr_ptr expression(parser& p, int& nesting);

expr_ptr make_binary(binop op, expr_ptr l, expr_ptr r) {
  return std::make_shared<const tp_expr>(tp_expr{expr_binary{op, std::move(l), std::move(r)}});
}

expr_ptr expr_unit(parser& p, int& nesting);

expr_ptr expr_primary(parser& p, int& nesting) {
  // The leaf keeps its text as written. eval_expr substitutes variables and converts to an integer
  // on evaluation, so a text that is no number passes here.
  if (at(p, tok::STRING))
    return std::make_shared<const tp_expr>(tp_expr{expr_leaf{std::string(advance(p).text)}});
  if (accept(p, tok::LPAREN)) {
    deeper(p, nesting, "expression");
    expr_ptr e = expression(p, nesting);
    expect(p, tok::RPAREN, ")");
    return e;
  }
  if (accept(p, tok::NOT)) {
    deeper(p, nesting, "expression");
    // The operand is a whole unit including "=", so NOT ~0~ = ~0~ is NOT (0 = 0) and gives 0.
    return std::make_shared<const tp_expr>(tp_expr{expr_not{expr_unit(p, nesting)}});
  }
  fail_at_next(p, "expected an expression");
}

// The right side of "=" restarts at the loosest level: ~0~ = ~1~ AND ~0~ is 0 = (1 AND 0), which
// gives 1, where (0 = 1) AND 0 would give 0.
expr_ptr expr_unit(parser& p, int& nesting) {
  expr_ptr left = expr_primary(p, nesting);
  if (accept(p, tok::EQUALS)) {
    deeper(p, nesting, "expression");
    return make_binary(binop::eq, std::move(left), expression(p, nesting));
  }
  return left;
}

struct level_op {
  tok token;
  binop op;
};

// One two-operand level grouping from the left over the next tighter level.
template <typename Next, std::size_t N>
expr_ptr left_level(parser& p, int& nesting, const level_op (&ops)[N], Next next) {
  expr_ptr e = next(p, nesting);
  for (;;) {
    const level_op* found = nullptr;
    // No token occurs twice in a table, so at most one entry matches. With no match this level is
    // finished and the token stays for a looser level or the caller.
    for (const auto& o : ops)
      if (at(p, o.token)) found = &o;
    if (!found) return e;
    advance(p);
    deeper(p, nesting, "expression");
    // The tree so far becomes the left operand, so ~10~ - ~2~ - ~3~ is (10 - 2) - 3 = 5. A flat
    // chain deepens the tree by one level per operator, which is why the loop counts nesting as
    // well.
    e = make_binary(found->op, std::move(e), next(p, nesting));
  }
}

// Comparisons bind tighter than arithmetic: ~2~ * ~3~ > ~1~ is 2 * (3 > 1) = 2.
constexpr level_op compare_ops[] = {
    {tok::GT, binop::gt}, {tok::GTE, binop::gte}, {tok::LT, binop::lt}, {tok::LTE, binop::lte}};
constexpr level_op product_ops[] = {{tok::TIMES, binop::mul}, {tok::DIVIDE, binop::div}};
constexpr level_op sum_ops[] = {{tok::PLUS, binop::add}, {tok::MINUS, binop::sub}};
constexpr level_op or_ops[] = {{tok::OR, binop::or_}};
// AND is looser than OR: ~1~ OR ~0~ AND ~0~ is (1 OR 0) AND 0 = 0.
constexpr level_op and_ops[] = {{tok::AND, binop::and_}};

expr_ptr expr_compare(parser& p, int& nesting) {
  return left_level(p, nesting, compare_ops, expr_unit);
}
expr_ptr expr_product(parser& p, int& nesting) {
  return left_level(p, nesting, product_ops, expr_compare);
}
expr_ptr expr_sum(parser& p, int& nesting) {
  return left_level(p, nesting, sum_ops, expr_product);
}
expr_ptr expr_or(parser& p, int& nesting) {
  return left_level(p, nesting, or_ops, expr_sum);
}
expr_ptr expression(parser& p, int& nesting) {
  return left_level(p, nesting, and_ops, expr_or);
}
// Starts a fresh count, so one expression does not use up the allowance of the next.
expr_ptr expression(parser& p) {
  int nesting = 0;
  return expression(p, nesting);
}

// ---- predicates: AND loosest, then OR, then NOT ----

predicate_ptr predicate(parser& p, int& nesting);

predicate_ptr make_predicate(tp_predicate pred) {
  return std::make_shared<const tp_predicate>(std::move(pred));
}

// NOT covers just the one atom after it, so NOT a OR b is (NOT a) OR b. Parentheses leave no node
// of their own, but they count as nesting because parsing them recurses.
predicate_ptr predicate_atom(parser& p, int& nesting) {
  if (accept(p, tok::NOT)) {
    deeper(p, nesting, "condition");
    return make_predicate({pred_not{predicate_atom(p, nesting)}});
  }
  if (accept(p, tok::LPAREN)) {
    deeper(p, nesting, "condition");
    predicate_ptr q = predicate(p, nesting);
    expect(p, tok::RPAREN, ")");
    return q;
  }
  if (accept(p, tok::FILE_EXISTS)) return make_predicate({pred_file_exists{string_of(p, "file")}});
  if (accept(p, tok::FILE_EXISTS_IN_GAME))
    return make_predicate({pred_file_exists_in_game{string_of(p, "file")}});
  if (accept(p, tok::FILE_SIZE)) {
    std::string file = string_of(p, "file");
    // The size is converted while parsing, so a bad number stops the script before an action of it
    // has run.
    return make_predicate({pred_file_size{file, integer_of(p, "size")}});
  }
  if (accept(p, tok::FILE_CONTAINS)) {
    std::string file = string_of(p, "file");
    return make_predicate({pred_file_contains{file, string_of(p, "pattern")}});
  }
  fail_at_next(p, "expected a condition");
}

predicate_ptr predicate_or(parser& p, int& nesting) {
  predicate_ptr q = predicate_atom(p, nesting);
  while (accept(p, tok::OR)) {
    deeper(p, nesting, "condition");
    q = make_predicate({pred_or{q, predicate_atom(p, nesting)}});
  }
  return q;
}

// Takes its operands from predicate_or, so a OR b AND c becomes (a OR b) AND c.
predicate_ptr predicate(parser& p, int& nesting) {
  predicate_ptr q = predicate_or(p, nesting);
  while (accept(p, tok::AND)) {
    deeper(p, nesting, "condition");
    q = make_predicate({pred_and{q, predicate_or(p, nesting)}});
  }
  return q;
}
predicate_ptr predicate(parser& p) {
  int nesting = 0;
  return predicate(p, nesting);
}

// ---- patches and constraints ----

bool patch(parser& p, std::vector<tp_patch>& out) {
  // Meaningful for the READ and WRITE tokens it is called with below; the two LONG ones fall
  // through to 4, as would an unrelated token.
  auto width = [](tok k) {
    return k == tok::WRITE_BYTE || k == tok::READ_BYTE     ? 1
           : k == tok::WRITE_SHORT || k == tok::READ_SHORT ? 2
                                                           : 4;
  };
  // The token is looked at before it is taken: an unknown one must stay in place, because patches
  // then returns and its caller goes on with that token.
  tok k = peek(p).kind;
  switch (k) {
    case tok::SAY: {
      advance(p);
      std::string location = string_of(p, "location");
      out.push_back(patch_say{location, text(p)});
      return true;
    }
    case tok::REPLACE: {
      advance(p);
      std::string search = string_of(p, "search text");
      out.push_back(patch_replace{search, text(p)});
      return true;
    }
    case tok::REPLACE_TEXTUALLY: {
      advance(p);
      std::string search = string_of(p, "search text");
      out.push_back(patch_replace_textually{search, string_of(p, "replacement")});
      return true;
    }
    case tok::REPLACE_BCS_BLOCK: {
      advance(p);
      std::string old_file = string_of(p, "old script file");
      out.push_back(patch_replace_bcs_block{old_file, string_of(p, "new script file")});
      return true;
    }
    case tok::WRITE_BYTE:
    case tok::WRITE_SHORT:
    case tok::WRITE_LONG: {
      advance(p);
      std::string location = string_of(p, "location");
      // The value is kept as a tree and evaluated when the patch is applied, so it can use
      // variables set by then, such as those of a READ patch.
      out.push_back(patch_write{width(k), location, expression(p)});
      return true;
    }
    case tok::READ_BYTE:
    case tok::READ_SHORT:
    case tok::READ_LONG: {
      advance(p);
      std::string location = string_of(p, "location");
      out.push_back(patch_read{width(k), location, string_of(p, "variable name")});
      return true;
    }
    case tok::WRITE_ASCII: {
      advance(p);
      std::string location = string_of(p, "location");
      out.push_back(patch_write_ascii{location, string_of(p, "text")});
      return true;
    }
    case tok::INSERT_BYTES:
    case tok::DELETE_BYTES: {
      advance(p);
      // Offset and count are plain numbers here, not expressions. Whether they fit is checked in
      // apply_patch, where the length of the contents is known.
      std::int64_t offset = integer_of(p, "offset");
      std::int64_t count = integer_of(p, "count");
      if (k == tok::INSERT_BYTES)
        out.push_back(patch_insert_bytes{offset, count});
      else
        out.push_back(patch_delete_bytes{offset, count});
      return true;
    }
    default:
      return false;
  }
}

std::vector<tp_patch> patches(parser& p) {
  std::vector<tp_patch> r;
  // patch appends to r itself, so the loop needs no body; a list without patches is valid.
  while (patch(p, r)) {
  }
  return r;
}

// Accepts the four kinds in any order and number and keeps them in the order written. None at all
// gives an empty list.
std::vector<tp_constraint> constraints(parser& p) {
  std::vector<tp_constraint> r;
  for (;;) {
    if (accept(p, tok::IF))
      r.emplace_back(constraint_if{string_of(p, "text")});
    else if (accept(p, tok::UNLESS))
      r.emplace_back(constraint_unless{string_of(p, "text")});
    else if (accept(p, tok::IF_SIZE_IS))
      r.emplace_back(constraint_if_size_is{integer_of(p, "size")});
    else if (accept(p, tok::IF_EVAL))
      r.emplace_back(constraint_if_eval{expression(p)});
    else
      return r;
  }
}

// ---- actions ----

// `depth` counts the ACTION_IF blocks around the actions; the parser recurses into each, and
// running and freeing them recurses again, so more than max_action_if_depth is a PARSE error
// (each level takes a large frame of the action parser).
constexpr int max_action_if_depth = 100;

bool action(parser& p, std::vector<tp_action>& out, int depth);

std::vector<tp_action> actions(parser& p, int depth) {
  std::vector<tp_action> r;
  while (action(p, r, depth)) {
  }
  return r;
}

// The caller passes the depth already raised. A token that starts no action ends the list and then
// fails here as a missing END.
std::vector<tp_action> action_block(parser& p, int depth) {
  expect(p, tok::BEGIN, "BEGIN");
  std::vector<tp_action> r = actions(p, depth);
  expect(p, tok::END, "END");
  return r;
}

copy_spec copy(parser& p, bool from_game, bool use_regexp) {
  copy_spec c;
  c.from_game = from_game;
  c.use_regexp = use_regexp;
  while (at(p, tok::STRING)) {
    std::string from(advance(p).text);
    // std::move is a mere cast here: from is emptied inside emplace_back, after string_of has run,
    // so the error message still holds the name. Strings come in pairs, and an odd one fails at
    // its missing destination.
    c.file_pairs.emplace_back(std::move(from), string_of(p, "destination of " + from));
  }
  // Patches must precede constraints. A patch written after a constraint is not taken here and
  // starts no action either, so it ends as an error in tp2_file or action_block.
  c.patches = patches(p);
  c.constraints = constraints(p);
  return c;
}

extend_spec extend(parser& p, bool use_regexp) {
  extend_spec e;
  e.use_regexp = use_regexp;
  e.target = string_of(p, "target script");
  e.source = string_of(p, "source file");
  // The fixed order is patches, then USING. Constraints are not part of this syntax.
  e.patches = patches(p);
  e.using_ = using_clause(p);
  return e;
}

kit_spec kit(parser& p) {
  kit_spec k;
  // The pointers follow the order of the texts in the script, so reordering them changes which
  // field receives which text. After these thirteen come the stweap entries and three SAY texts,
  // again filled by position.
  std::string* fields[] = {&k.name,         &k.clasweap,     &k.weapprof, &k.abclasrq, &k.abclsmod,
                           &k.abdcdsrq,     &k.abdcscrq,     &k.alignmnt, &k.dualclas, &k.kit_table,
                           &k.extra_tables, &k.kitlist_last, &k.luabbr};
  for (std::string* f : fields) *f = string_of(p, "ADD_KIT text");
  k.stweap = column_entries(string_of(p, "ADD_KIT text"));
  text_ref* texts[] = {&k.lower, &k.mixed, &k.help};
  for (text_ref* t : texts) {
    expect(p, tok::SAY, "SAY");
    *t = text(p);
  }
  return k;
}

// Returns false without taking a token when the next one starts no action. After a known keyword
// the rest of its syntax must follow, or parsing fails.
bool action(parser& p, std::vector<tp_action>& out, int depth) {
  // Returns true so that a case can store its action and leave in one statement.
  auto push = [&](auto a) {
    out.push_back(tp_action{std::move(a)});
    return true;
  };
  tok k = peek(p).kind;
  switch (k) {
    case tok::COPY:
    case tok::COPY_EXISTING:
    case tok::COPY_EXISTING_REGEXP:
      advance(p);
      // The two tests turn the keyword into flags (from_game, use_regexp): COPY gives false,
      // false; COPY_EXISTING true, false; COPY_EXISTING_REGEXP true, true.
      return push(act_copy{copy(p, k != tok::COPY, k == tok::COPY_EXISTING_REGEXP)});
    case tok::COPY_RANDOM: {
      advance(p);
      act_copy_random a;
      // Single names, not the source and destination pairs that copy reads.
      a.files = strings(p);
      a.patches = patches(p);
      return push(std::move(a));
    }
    case tok::RANDOM_SEED:
      advance(p);
      return push(act_random_seed{integer_of(p, "seed")});
    case tok::COMPILE: {
      advance(p);
      act_compile a;
      a.files = strings(p);
      a.using_ = using_clause(p);
      return push(std::move(a));
    }
    case tok::MKDIR:
      advance(p);
      return push(act_mkdir{strings(p)});
    case tok::REQUIRE_FILE:
    case tok::FORBID_FILE: {
      advance(p);
      std::string file = string_of(p, "file");
      text_ref message = text(p);
      if (k == tok::REQUIRE_FILE) return push(act_require_file{file, message});
      return push(act_forbid_file{file, message});
    }
    case tok::APPEND: {
      advance(p);
      std::string file = string_of(p, "file");
      // This local hides the function text within the case. The string is taken literally, without
      // the resolver.
      std::string text = string_of(p, "text");
      return push(act_append{file, text, constraints(p)});
    }
    case tok::APPEND_COL: {
      advance(p);
      std::string file = string_of(p, "file");
      std::vector<std::string> entries = column_entries(string_of(p, "column entries"));
      return push(act_append_col{file, std::move(entries), constraints(p)});
    }
    case tok::EXTEND_TOP:
    case tok::EXTEND_TOP_REGEXP:
      advance(p);
      return push(act_extend_top{extend(p, k == tok::EXTEND_TOP_REGEXP)});
    case tok::EXTEND_BOTTOM:
    case tok::EXTEND_BOTTOM_REGEXP:
      advance(p);
      return push(act_extend_bottom{extend(p, k == tok::EXTEND_BOTTOM_REGEXP)});
    case tok::AT_EXIT:
      advance(p);
      return push(act_at_exit{string_of(p, "command")});
    case tok::AT_INTERACTIVE_EXIT:
      advance(p);
      return push(act_at_interactive_exit{string_of(p, "command")});
    case tok::AT_UNINSTALL:
      advance(p);
      return push(act_at_uninstall{string_of(p, "command")});
    case tok::AT_INTERACTIVE_UNINSTALL:
      advance(p);
      return push(act_at_interactive_uninstall{string_of(p, "command")});
    case tok::ADD_KIT:
      advance(p);
      return push(act_add_kit{kit(p)});
    case tok::ADD_MUSIC: {
      advance(p);
      std::string name = string_of(p, "music name");
      return push(act_add_music{name, string_of(p, "music file")});
    }
    case tok::STRING_SET: {
      advance(p);
      std::string which = string_of(p, "string to set");
      return push(act_string_set{which, text(p)});
    }
    case tok::FAIL:
      advance(p);
      return push(act_fail{text(p)});
    case tok::PRINT:
      advance(p);
      return push(act_print{text(p)});
    case tok::ACTION_IF: {
      // Checked before the keyword is taken, so the error points at the ACTION_IF itself. A
      // component's own actions have depth 0, so 100 nested blocks are accepted and the 101st
      // fails.
      if (depth >= max_action_if_depth)
        fail_at_next(p, util::format("ACTION_IF nested more than %d deep", max_action_if_depth));
      advance(p);
      act_action_if a;
      a.condition = predicate(p);
      expect(p, tok::THEN, "THEN");
      a.then_actions = action_block(p, depth + 1);
      // Since END closes the first block, an ELSE after it belongs to this ACTION_IF without
      // ambiguity. Without one, else_actions stays empty.
      if (accept(p, tok::ELSE)) a.else_actions = action_block(p, depth + 1);
      return push(std::move(a));
    }
    case tok::UNINSTALL: {
      advance(p);
      std::string name = string_of(p, "TP2 file name");
      // The component number is a STRING converted to an integer here, whereas log_lines reads the
      // #number form.
      return push(act_uninstall{name, integer_of(p, "component number")});
    }
    default:
      return false;
  }
}

}  // namespace

// For example "a  $ b" gives "a", "" and "b". Runs of blanks separate just once, so "$" is the way
// to write an empty entry. The views are copied into strings, so the result does not depend on the
// text passed in, which kit and action give as a temporary.
std::vector<std::string> column_entries(std::string_view text) {
  std::vector<std::string> r;
  for (std::string_view e : table_words(text)) r.emplace_back(e == "$" ? std::string_view() : e);
  return r;
}

namespace {

// The sections have a fixed order: BACKUP, AUTHOR, flags, ALLOW_MISSING, languages, components.
// Flags may be mixed and repeated, but one placed after ALLOW_MISSING, or a LANGUAGE after the
// first BEGIN, is an error.
tp_file tp2_file(parser& p) {
  tp_file f;
  expect(p, tok::BACKUP, "BACKUP");
  f.backup = string_of(p, "backup directory");
  expect(p, tok::AUTHOR, "AUTHOR");
  f.author = string_of(p, "author");
  for (;;) {
    if (accept(p, tok::ASK_EVERY_COMPONENT))
      f.flags.push_back(flag_ask_every_component{});
    else if (accept(p, tok::AUTO_TRA))
      f.flags.emplace_back(std::in_place_type<flag_auto_tra>,
                           flag_auto_tra{string_of(p, "AUTO_TRA path")});
    else if (accept(p, tok::MENU_STYLE))
      f.flags.emplace_back(std::in_place_type<flag_menu_style>,
                           flag_menu_style{string_of(p, "menu style")});
    else
      break;
  }
  // The names are stored upper-cased, so code that looks a file up in this list has to upper-case
  // its own name first.
  if (accept(p, tok::ALLOW_MISSING))
    for (std::string& s : strings(p)) f.allow_missing.push_back(util::upper(s));
  while (accept(p, tok::LANGUAGE)) {
    tp_language l;
    l.lang_name = string_of(p, "language name");
    l.lang_dir = string_of(p, "language directory");
    l.lang_tra_files = strings(p);
    f.languages.push_back(std::move(l));
  }
  while (accept(p, tok::BEGIN)) {
    tp_component c;
    c.comp_name = text(p);
    // A component has no END: its actions run until a token that starts none, normally the next
    // BEGIN or the end of the file. The BEGIN of an ACTION_IF block is taken by action_block and
    // does not end it.
    c.comp_actions = actions(p, 0);
    f.components.push_back(std::move(c));
  }
  // A misspelt or misplaced keyword at the top level surfaces here, because the list readers above
  // merely stop at it.
  if (!at(p, tok::eof)) fail_at_next(p, "expected BEGIN or the end of the file");
  return f;
}

std::vector<log_line> log_lines(parser& p) {
  std::vector<log_line> r;
  // Loops until the end of input and not while a STRING follows, so a malformed line is an error
  // and does not silently cut the log short. An empty log gives an empty list; repeated entries
  // are kept in file order.
  while (!at(p, tok::eof)) {
    log_line l;
    l.tp2_name = string_of(p, "TP2 file name");
    l.language = expect(p, tok::STRING_REF, "#language number").number;
    l.component = expect(p, tok::STRING_REF, "#component number").number;
    r.push_back(std::move(l));
  }
  return r;
}

}  // namespace

tp_file parse_tp2(syntax::source& src, const tra::resolver& texts) {
  parser p{syntax::make_parser(src), texts};
  return tp2_file(p);
}

std::vector<log_line> parse_log(syntax::source& src) {
  // Log lines hold no translatable texts, so the resolver stays empty and is not consulted.
  parser p{syntax::make_parser(src), {}};
  return log_lines(p);
}

}  // namespace orvan::tp
