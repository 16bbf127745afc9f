/*
 * Applies parsed patches to a file's contents held in memory and evaluates the integer expressions
 * they use. The READ patches and the changing ones run in separate passes: read_pass stores values
 * from the contents in the run's variables, and apply_patches skips those patches and makes the
 * changes in list order. Both passes share the variables, so a value read can appear in a later
 * expression or replacement, provided read_pass ran first. Offsets are checked against the current
 * length before bytes are touched, and a bad one throws a failure.
 */
#include "installer/tp_patch.hpp"

#include <type_traits>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/regexp.hpp"
#include "common/text.hpp"
#include "common/var.hpp"
#include "dialog/tra.hpp"
#include "installer/tp_table.hpp"

namespace orvan::tp {

namespace {

// Keeps the low 32 bits: 2147483647 + 1 = 2147483648 becomes -2147483648.
std::int32_t wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::int32_t eval_binary(tp_env& env, const expr_binary& b) {
  // AND and OR look at their right side only when the left one does not decide.
  if (b.op == binop::and_)
    return eval_expr(env, *b.left) == 0 ? 0 : (eval_expr(env, *b.right) != 0);
  if (b.op == binop::or_) return eval_expr(env, *b.left) != 0 ? 1 : (eval_expr(env, *b.right) != 0);
  // The operands are widened to 64 bits so that no operation below overflows; the largest product,
  // of two -2147483648, is 2 to the power 62.
  std::int64_t l = eval_expr(env, *b.left);
  std::int64_t r = eval_expr(env, *b.right);
  switch (b.op) {
    case binop::add:
      return wrap32(l + r);
    case binop::sub:
      return wrap32(l - r);
    case binop::mul:
      return wrap32(l * r);
    case binop::div:
      // Division by zero yields 0 and is no failure. Otherwise it truncates toward zero, so -7 / 2
      // is -3, and -2147483648 / -1 wraps back to -2147483648.
      return r == 0 ? 0 : wrap32(l / r);
    case binop::eq:
      return l == r;
    case binop::gt:
      return l > r;
    case binop::gte:
      return l >= r;
    case binop::lt:
      return l < r;
    case binop::lte:
      return l <= r;
    case binop::and_:
    case binop::or_:
      break;
  }
  return 0;
}

// The offset of a location, checked so that `width` bytes from it lie inside the contents.
std::size_t checked_offset(orvan::run& r, const char* patch, std::string_view location,
                           std::size_t width, std::size_t length) {
  std::int64_t offset = resolve_location(r, location);
  // The offset is compared with the length first, so the subtraction cannot go below zero, and no
  // sum is formed that could overflow. With 10 bytes and a width of 4, offset 6 passes and 7
  // fails. A width of 0 is accepted even at the very end.
  if (offset < 0 || static_cast<std::uint64_t>(offset) > length ||
      width > length - static_cast<std::size_t>(offset))
    throw failure(util::format("%s of %zu bytes at offset %lld is outside the file of %zu bytes",
                               patch, width, static_cast<long long>(offset), length));
  return static_cast<std::size_t>(offset);
}

// Patches never make a file larger than the largest the program reads.
constexpr std::size_t largest_file = static_cast<std::size_t>(util::max_file_size);

std::string decimal(std::int64_t v) {
  std::string s;
  util::append_int(s, v);
  return s;
}

void write_value(tp_env& env, std::string& contents, const patch_write& w) {
  static constexpr const char* names[] = {"", "WRITE_BYTE", "WRITE_SHORT", "", "WRITE_LONG"};
  // The width is the index into the names; a width other than 1 or 2 is treated as 4.
  const char* name = names[w.width == 1 || w.width == 2 ? w.width : 4];
  std::size_t at = checked_offset(*env.game.run, name, w.location,
                                  static_cast<std::size_t>(w.width), contents.size());
  std::int32_t v = eval_expr(env, *w.value);
  std::string bytes;
  if (w.width == 1) {
    // Without this check the cast below would drop the high bits and write 256 as 0.
    if (v < 0 || v > 255)
      throw failure(util::format("WRITE_BYTE value %d is not between 0 and 255", v));
    bytes.assign(1, static_cast<char>(v));
  } else if (w.width == 2) {
    bytes = util::write_short(v);
  } else {
    bytes = util::write_int32(v);
  }
  contents.replace(at, bytes.size(), bytes);
}

}  // namespace

std::int32_t eval_expr(tp_env& env, const tp_expr& e) {
  return std::visit(util::overloaded{
                        [&](const expr_leaf& l) -> std::int32_t {
                          // Variables are substituted anew on each evaluation, so the same
                          // expression can give another value once a variable has changed.
                          std::string text =
                              var::substitute_variables(env.game.run->variables, l.text);
                          if (auto v = util::parse_int32_wrapping(text)) return *v;
                          throw failure("[" + text + "] is not an integer");
                        },
                        [&](const expr_not& n) -> std::int32_t {
                          return eval_expr(env, *n.operand) == 0 ? 1 : 0;
                        },
                        [&](const expr_binary& b) { return eval_binary(env, b); },
                    },
                    e.node);
}

std::string strip_compiled_block(orvan::run& r, std::string_view text) {
  // Empty input counts as an empty body, while a non-empty text without the expected markers
  // fails.
  if (text.empty()) return {};
  std::size_t i = text.find('\n');
  // The body lies between the first line end and the line end before the last "S". In
  // "SC\nCR\nSC\n" i is 2 and j is 6, so the two bytes from 3 are kept: "CR". The test j < 1 must
  // come before j - 1 is used, as the index is unsigned.
  std::size_t j = text.rfind('S');
  if (i == std::string_view::npos || j == std::string_view::npos || j < 1 || j - 1 < i) {
    util::log_and_print(r, "ERROR: not a BCS script\n");
    throw failure("not a BCS script");
  }
  if (j - 1 <= i + 1) return {};  // no body (j - 1 = i for a script without blocks)
  return std::string(text.substr(i + 1, j - 1 - (i + 1)));
}

// Runs just the READ patches and leaves the contents alone. The offsets therefore refer to the
// contents as passed in, whatever patches stand between the reads in the list.
void read_pass(tp_env& env, std::string_view contents, const std::vector<tp_patch>& patches) {
  for (const auto& p : patches) {
    const auto* r = std::get_if<patch_read>(&p);
    if (!r) continue;
    static constexpr const char* names[] = {"", "READ_BYTE", "READ_SHORT", "", "READ_LONG"};
    std::size_t width = r->width == 1 || r->width == 2 ? static_cast<std::size_t>(r->width) : 4;
    std::size_t at =
        checked_offset(*env.game.run, names[width], r->location, width, contents.size());
    std::int64_t v = width == 1   ? util::read_byte(contents, at)
                     : width == 2 ? util::read_short(contents, at)
                                  : util::read_int(contents, at);
    // Stored as decimal text, the form that a leaf in eval_expr can turn back into an integer.
    var::set_variable(env.game.run->variables, r->variable, decimal(v));
  }
}

void apply_patch(tp_env& env, std::string& contents, const tp_patch& patch) {
  std::visit(
      util::overloaded{
          [&](const patch_say& p) {
            // The location is checked before the text is resolved, so a bad offset fails without
            // resolving it. The four bytes are overwritten and the length stays the same.
            std::size_t at = checked_offset(*env.game.run, "SAY", p.location, 4, contents.size());
            std::int64_t strref = tra::resolve_strref(env.translations, env.game, p.text);
            contents.replace(at, 4, util::write_int(strref));
          },
          [&](const patch_replace& p) {
            // The text is resolved to its number even when the search text does not occur in the
            // contents.
            std::int64_t strref = tra::resolve_strref(env.translations, env.game, p.text);
            contents = regexp::replace_literal(contents, p.search, decimal(strref), largest_file);
          },
          [&](const patch_replace_textually& p) {
            // Variables are substituted in the replacement but not in the search text, which is
            // matched as written.
            contents = regexp::replace_literal(
                contents, p.search,
                var::substitute_variables(env.game.run->variables, p.replacement), largest_file);
          },
          [&](const patch_replace_bcs_block& p) {
            orvan::run& r = *env.game.run;
            // Both scripts are loaded and stripped before the search, so an unusable new file
            // fails even where the old block is absent. A block that is not found gives just a
            // warning.
            std::string a = strip_compiled_block(r, util::load_file(r, p.old_file));
            std::string b = strip_compiled_block(r, util::load_file(r, p.new_file));
            // An empty block would match between every two bytes; it matches nothing.
            if (!a.empty() && contains_text(contents, a))
              contents = regexp::replace_literal(contents, a, b, largest_file);
            else
              util::log_and_print(*env.game.run, "WARNING: cannot find block matching [%s]\n",
                                  p.old_file.c_str());
          },
          [&](const patch_write& p) { write_value(env, contents, p); },
          [](const patch_read&) {},
          [&](const patch_write_ascii& p) {
            // The text is written as it stands, without variable substitution or a terminating
            // zero, over as many bytes as it has.
            std::size_t at = checked_offset(*env.game.run, "WRITE_ASCII", p.location, p.text.size(),
                                            contents.size());
            contents.replace(at, p.text.size(), p.text);
          },
          [&](const patch_insert_bytes& p) {
            // An offset equal to the length is allowed and appends. The count is compared with the
            // room left below max_file_size, which avoids a sum that could overflow.
            if (p.offset < 0 || static_cast<std::uint64_t>(p.offset) > contents.size() ||
                p.count < 0 ||
                p.count > util::max_file_size - static_cast<std::int64_t>(contents.size()))
              throw failure(util::format(
                  "INSERT_BYTES of %lld bytes at offset %lld is outside the file of %zu bytes",
                  static_cast<long long>(p.count), static_cast<long long>(p.offset),
                  contents.size()));
            contents.insert(static_cast<std::size_t>(p.offset), static_cast<std::size_t>(p.count),
                            '\0');
          },
          [&](const patch_delete_bytes& p) {
            // The offset test must precede the subtraction. With 10 bytes and offset 8, a count of
            // 2 passes and 3 fails; the count is not cut down to fit.
            if (p.offset < 0 || p.count < 0 ||
                static_cast<std::uint64_t>(p.offset) > contents.size() ||
                static_cast<std::uint64_t>(p.count) >
                    contents.size() - static_cast<std::size_t>(p.offset))
              throw failure(util::format(
                  "DELETE_BYTES of %lld bytes at offset %lld is outside the file of %zu bytes",
                  static_cast<long long>(p.count), static_cast<long long>(p.offset),
                  contents.size()));
            contents.erase(static_cast<std::size_t>(p.offset), static_cast<std::size_t>(p.count));
          },
      },
      patch);
}

void apply_patches(tp_env& env, std::string& contents, const std::vector<tp_patch>& patches) {
  // Later patches see the result of earlier ones, so offsets shift: after 4 bytes are inserted at
  // 0, offset 10 is the byte that was at 6. When a patch throws, the changes made before it stay
  // in contents.
  for (const auto& p : patches) apply_patch(env, contents, p);
}

// An empty text is found in any contents, which is why apply_patch tests for an empty block before
// it calls this.
bool contains_text(std::string_view contents, std::string_view text) {
  return contents.find(text) != std::string_view::npos;
}

}  // namespace orvan::tp
