// The grammar of BAF source, with one token of lookahead:
//   file     := block*
//   triggers := trigger*          (the trigger-list start symbol)
//   actions  := action*           (the action-list start symbol)
//   block    := IF trigger* THEN response* END
//   trigger  := ["!"] word "(" [argument ("," argument)*] ")"
//   response := RESPONSE "#" integer action*
//   action   := word "(" [arguments] ")"
//             | ActionOverride "(" argument "," word "(" [arguments] ")" ")"
//   argument := word | word "(" ")" | word "(" argument ")" | integer | "string" | @N
//             | ~text~ [sound] [~text~ [sound]] | "[" [element ("." element)*] "]"
//   element  := integer | ANYONE | word
// Each trigger and action is compiled as soon as it is read: its entry is found in TRIGGER
// or ACTION, its arguments are typed against the entry's parameters into a pool of values,
// and the model's fields take their values from the pool by kind.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "dialog/tra.hpp"
#include "script/baf.hpp"
#include "script/baf_emit.hpp"
#include "script/baf_lexer.hpp"
#include "script/ids.hpp"

namespace orvan::baf {

namespace {

using ids::param_kind;

enum class arg_form : std::uint8_t { symbol, integer, string, bracket, compound };

// One parsed argument, before typing. Arguments live in the parser's arena; a compound's
// inner argument and a bracket's elements are found by index there.
struct argument {
  arg_form form = arg_form::integer;
  std::string_view word;    // symbol; the function of a compound
  std::string_view text;    // string
  std::int32_t value = 0;   // integer
  std::uint32_t first = 0;  // compound: the inner argument; bracket: the first element
  std::uint32_t count = 0;  // bracket: the number of elements
  mark at;                  // the argument's first token
};

struct element {
  bool is_word = false;
  bool is_integer = false;  // an integer, or ANYONE, which stands for 0
  std::int32_t value = 0;
  std::string_view word;
  mark at;
};

// The typed values of one trigger or action, by kind, each kind in parameter order. A field
// of the model takes the first value of its kind not yet taken, or the kind's default.
struct value_pool {
  std::vector<std::int32_t> ints;
  std::vector<std::string> strings;
  std::vector<bcs::script_object> objects;
  std::vector<bcs::point> points;
  std::size_t next_int = 0, next_string = 0, next_object = 0, next_point = 0;

  void clear() {
    ints.clear();
    strings.clear();
    objects.clear();
    points.clear();
    next_int = next_string = next_object = next_point = 0;
  }
  std::int32_t take_int() { return next_int < ints.size() ? ints[next_int++] : 0; }
  std::string take_string() {
    return next_string < strings.size() ? std::move(strings[next_string++]) : std::string();
  }
  bcs::script_object take_object() {
    return next_object < objects.size() ? std::move(objects[next_object++]) : bcs::empty_object();
  }
  bcs::point take_point() {
    return next_point < points.size() ? points[next_point++] : bcs::point{};
  }
  // A global variable is stored as its scope followed by its name: the first two strings
  // (the name, then the scope) become one.
  void merge_global_strings() {
    std::string name = strings.size() > 0 ? std::move(strings[0]) : std::string();
    std::string scope = strings.size() > 1 ? std::move(strings[1]) : std::string();
    std::size_t used = std::min<std::size_t>(strings.size(), 2);
    strings.erase(strings.begin(), strings.begin() + static_cast<std::ptrdiff_t>(used));
    strings.insert(strings.begin(), scope + name);
  }
};

// The parameter ActionOverride types its actor against.
const ids::ids_param actor_param{param_kind::object, "Actor", ""};

struct parser {
  baf_lexer lex;
  token cur;
  const compile_env& env;

  const ids::ids_table* trigger_table = nullptr;
  const ids::ids_table* action_table = nullptr;
  const ids::ids_table* object_table = nullptr;
  // The tables parameters name, by the name as declared.
  std::unordered_map<std::string_view, const ids::ids_table*> param_tables;
  std::array<const ids::ids_table*, 8> specifier_tables{};

  static constexpr int max_depth = 256;
  int depth = 0;  // of the compound arguments being read

  std::vector<argument> args;
  std::vector<element> elements;
  std::vector<std::uint32_t> call_args;  // the top-level arguments of the calls being read
  value_pool pool;

  parser(syntax::source& src, const compile_env& e) : lex(src), env(e) {}

  // ---- reports ----

  // Reports leave the source at the token they concern, so that the parse routine's own
  // report of a failure names the same place.
  [[noreturn]] void fail(const mark& m, const std::string& message) {
    move_to(lex.source(), m);
    syntax::parse_error(lex.source(), message);
  }
  // `warning`: the report says WARNING (else it has the form of an error, and compilation
  // goes on all the same).
  void warn(const mark& m, const std::string& message, bool warning = false) {
    syntax::source& src = lex.source();
    mark now = here(src);
    move_to(src, m);
    bool was = std::exchange(src.warn_only, src.warn_only || warning);
    syntax::report(src, "PARSE", message);
    src.warn_only = was;
    move_to(src, now);
  }
  [[noreturn]] void expected(const char* what) {
    fail(cur.at, std::string("expected ") + what + ", found " + token_name(cur.kind));
  }

  // ---- tokens ----

  // The end, in the source text, of the last token consumed.
  std::size_t consumed_end = 0;

  void advance() {
    consumed_end = cur.at.end;
    cur = lex.next();
  }
  bool at(token_kind k) const { return cur.kind == k; }
  token expect(token_kind k) {
    if (cur.kind != k) expected(token_name(k));
    token t = cur;
    advance();
    return t;
  }

  // ---- tables ----

  // Runs f, which reports its own failures (a table that cannot be read, a translation that
  // is missing); the routine's context is brought to the token f works for.
  template <typename F>
  decltype(auto) for_token(const mark& m, F f) {
    try {
      return f();
    } catch (...) {
      move_to(lex.source(), m);
      throw;
    }
  }

  const ids::ids_table& table(const mark& m, const std::string& name) {
    if (!env.game) fail(m, "no game loaded");
    return for_token(
        m, [&]() -> const ids::ids_table& { return ids::get_ids_table(*env.game, name); });
  }
  const ids::ids_table& cached(const ids::ids_table*& slot, const mark& m, const char* name) {
    if (!slot) slot = &table(m, name);
    return *slot;
  }
  const ids::ids_table& param_table(const mark& m, const std::string& declared) {
    auto it = param_tables.find(declared);
    if (it != param_tables.end()) return *it->second;
    const ids::ids_table& t = table(m, util::upper(declared));
    param_tables.emplace(declared, &t);
    return t;
  }

  // The entry of a symbol, with the case warning; nullptr when the table does not hold it.
  const ids::ids_entry* lookup(const ids::ids_table& t, std::string_view symbol, const mark& m,
                               bool newline_in_warning) {
    ids::name_match found = ids::find_by_name(t, symbol);
    if (found.entry && found.case_folded)
      warn(m, ids::case_warning(symbol, found.entry->name, newline_in_warning));
    return found.entry;
  }

  const ids::ids_entry& entry_of(const token& name, const ids::ids_table*& slot,
                                 const char* table_name) {
    const ids::ids_table& t = cached(slot, name.at, table_name);
    const ids::ids_entry* e = lookup(t, name.text, name.at, true);
    if (!e) fail(name.at, "[" + std::string(name.text) + "] not found in " + table_name + ".IDS");
    return *e;
  }

  std::int32_t object_value(std::string_view word, const mark& m) {
    const ids::ids_entry* e = lookup(cached(object_table, m, "OBJECT"), word, m, false);
    if (!e) fail(m, "[" + std::string(word) + "] not found in OBJECT.IDS");
    return e->value;
  }

  // ---- arguments ----

  std::uint32_t add(argument a) {
    args.push_back(a);
    return static_cast<std::uint32_t>(args.size() - 1);
  }

  std::uint32_t parse_argument() {
    argument a;
    a.at = cur.at;
    switch (cur.kind) {
      case token_kind::word: {
        a.word = cur.text;
        advance();
        if (!at(token_kind::lparen)) {
          a.form = arg_form::symbol;
          return add(a);
        }
        advance();
        a.form = arg_form::compound;
        if (at(token_kind::rparen)) {
          // F() stands for F(Myself).
          warn(cur.at, "Please explicitly use (Myself) instead of ()");
          argument myself;
          myself.form = arg_form::symbol;
          myself.word = "Myself";
          myself.at = cur.at;
          a.first = add(myself);
        } else {
          // No object holds more than five functions; a deeper nesting cannot compile, and
          // is stopped before it can exhaust the stack.
          if (++depth > max_depth) throw failure("assign to unknown compound position");
          a.first = parse_argument();
          --depth;
        }
        close_paren();
        return add(a);
      }
      case token_kind::integer:
        a.form = arg_form::integer;
        a.value = cur.value;
        advance();
        return add(a);
      case token_kind::dq_string:
        a.form = arg_form::string;
        a.text = cur.text;
        advance();
        return add(a);
      case token_kind::tilde_string:
        a.form = arg_form::integer;
        a.value = text_argument();
        return add(a);
      case token_kind::tra_ref:
        a.form = arg_form::integer;
        a.value = translation_argument();
        advance();
        return add(a);
      case token_kind::lbracket:
        parse_bracket(a);
        return add(a);
      default:
        expected("an argument");
    }
  }

  void parse_bracket(argument& a) {
    a.form = arg_form::bracket;
    a.first = static_cast<std::uint32_t>(elements.size());
    advance();
    if (!at(token_kind::rbracket)) {
      for (;;) {
        element e;
        e.at = cur.at;
        if (at(token_kind::integer)) {
          e.is_integer = true;
          e.value = cur.value;
        } else if (at(token_kind::word)) {
          e.is_word = true;
          e.word = cur.text;
        } else if (at(token_kind::kw_anyone)) {
          e.is_integer = true;
        } else {
          expected("an integer, ANYONE or a word");
        }
        elements.push_back(e);
        advance();
        if (!at(token_kind::dot)) break;
        advance();
      }
    }
    a.count = static_cast<std::uint32_t>(elements.size()) - a.first;
    expect(token_kind::rbracket);
  }

  // An optional "[" word "]" after a ~text~.
  std::string sound() {
    if (!at(token_kind::lbracket)) return {};
    advance();
    token w = expect(token_kind::word);
    expect(token_kind::rbracket);
    return std::string(w.text);
  }

  // ~text~ [sound] [~text~ [sound]]: a literal (male, then female form), as a strref.
  std::int32_t text_argument() {
    token male = cur;
    advance();
    tlk::literal_text lit;
    lit.male_text = std::string(male.text);
    lit.male_sound = sound();
    if (at(token_kind::tilde_string)) {
      lit.female_text = std::string(cur.text);
      advance();
      lit.female_sound = sound();
    } else {
      lit.female_text = lit.male_text;
      lit.female_sound = lit.male_sound;
    }
    if (env.texts.literals) tra::note_literal(*env.texts.literals, lit);
    if (env.texts.as_written) return 0;
    if (!can_resolve()) fail(male.at, "unable to resolve TLK string ~" + lit.male_text + "~");
    std::int32_t n = for_token(male.at, [&] {
      return strref(
          tra::resolve_strref(*env.texts.tables, *env.texts.game, dlg::Literal{std::move(lit)}));
    });
    note_resolved(male.at.start, consumed_end, n);
    return n;
  }

  void note_resolved(std::size_t start, std::size_t end, std::int32_t n) {
    if (env.resolved) env.resolved->push_back(resolved_text{start, end, n});
  }

  // @N as a strref; an N without a translation fails in the resolution.
  std::int32_t translation_argument() {
    if (env.texts.as_written) return 0;
    if (!can_resolve())
      fail(cur.at,
           util::format("unable to resolve translation string @%ld", static_cast<long>(cur.value)));
    std::int32_t n = for_token(cur.at, [&] {
      return strref(
          tra::resolve_strref(*env.texts.tables, *env.texts.game, dlg::TraRef{cur.value}));
    });
    note_resolved(cur.at.start, cur.at.end, n);
    return n;
  }

  bool can_resolve() const { return env.texts.tables && env.texts.game; }
  static std::int32_t strref(std::int64_t n) { return static_cast<std::int32_t>(n); }

  // "(" [argument ("," argument)*] ")": the arguments' places in call_args.
  std::pair<std::size_t, std::size_t> parse_call_arguments() {
    expect(token_kind::lparen);
    std::size_t start = call_args.size();
    if (!at(token_kind::rparen) && !after_missing_paren(false)) {
      call_args.push_back(parse_argument());
      while (at(token_kind::comma)) {
        advance();
        call_args.push_back(parse_argument());
      }
    }
    close_paren();
    return {start, call_args.size() - start};
  }

  // ")". When the next token starts another trigger or action, or is RESPONSE, THEN, END
  // or IF, the ")" was left out: it is taken as written, with a warning at that token.
  void close_paren() {
    if (at(token_kind::rparen)) {
      advance();
      return;
    }
    if (!after_missing_paren(true)) expect(token_kind::rparen);
  }

  // Whether the next token shows that a ")" was left out before it (reported). Right after
  // "(" a word is an argument, so `words` is false there.
  bool after_missing_paren(bool words) {
    if (!env.insert_missing_parens) return false;
    switch (cur.kind) {
      case token_kind::word:
        if (!words) return false;
        break;
      case token_kind::bang:
      case token_kind::kw_action_override:
      case token_kind::kw_response:
      case token_kind::kw_then:
      case token_kind::kw_end:
      case token_kind::kw_if:
        break;
      default:
        return false;
    }
    warn(cur.at, std::string("missing \")\" inserted before ") + describe(cur), true);
    return true;
  }

  static std::string describe(const token& t) {
    if (t.kind != token_kind::word) return token_name(t.kind);
    std::string shown = "[";
    shown.append(t.text);
    shown += ']';
    return shown;
  }

  // ---- typing ----

  [[noreturn]] void mismatch(const argument& a, const ids::ids_param& p, std::string_view entry) {
    fail(a.at, util::format("Type mismatch in \"%s\" argument of [%.*s].\n\tExpecting type \"%s\".",
                            p.param_name.c_str(), static_cast<int>(entry.size()), entry.data(),
                            ids::param_type_name(p.param_type)));
  }

  // Object expressions fill one object; `position` counts the identifiers still free, from
  // identifier1 (4) out to identifier5 (0).
  void build_object(const argument& a, bcs::script_object& o, int& position) {
    switch (a.form) {
      case arg_form::symbol:
        o.identifier1 = object_value(a.word, a.at);
        --position;
        return;
      case arg_form::compound: {
        std::int32_t v = object_value(a.word, a.at);
        build_object(args[a.first], o, position);
        if (position < 0 || position > 4) throw failure("assign to unknown compound position");
        bcs::object_field(o, 12 - position) = v;
        --position;
        return;
      }
      case arg_form::bracket:
        fill_specifiers(a, o);
        return;
      case arg_form::integer:
        fail(a.at, util::format("expecting compound object specifier or "
                                "[bracket.object.specifier], got integer %ld",
                                static_cast<long>(a.value)));
      case arg_form::string:
        fail(a.at, util::format("expecting compound object specifier or "
                                "[bracket.object.specifier], got string \"%.*s\"",
                                static_cast<int>(a.text.size()), a.text.data()));
    }
  }

  // The elements of a bracket set the specifier fields of the game's layout in order.
  void fill_specifiers(const argument& a, bcs::script_object& o) {
    static constexpr int short_layout[] = {0, 1, 2, 4, 5, 6, 7};
    static constexpr int long_layout[] = {0, 1, 2, 3, 4, 5, 6, 7};
    bool subrace = env.game && env.game->has_subrace_ids;
    const int* fields = subrace ? long_layout : short_layout;
    std::uint32_t positions = subrace ? 8 : 7;
    for (std::uint32_t k = 0; k < a.count; ++k) {
      if (k >= positions) throw failure("assign to unknown bracket position");
      const element& e = elements[a.first + k];
      std::int32_t v = e.value;
      if (e.is_word) {
        std::string table_name = specifier_table_name(subrace, static_cast<int>(k));
        const ids::ids_table*& slot = specifier_tables[k];
        const ids::ids_entry* found =
            lookup(cached(slot, e.at, table_name.c_str()), e.word, e.at, false);
        if (!found)
          fail(e.at, "unknown object " + table_name + " specifier [" + std::string(e.word) + "]");
        v = found->value;
      }
      bcs::object_field(o, fields[k]) = v;
    }
  }

  void type_argument(const argument& a, const ids::ids_param& p, std::string_view entry) {
    switch (p.param_type) {
      case param_kind::object: {
        if (a.form == arg_form::integer) mismatch(a, p, entry);
        bcs::script_object o = bcs::empty_object();
        if (a.form == arg_form::string) {
          o.name = std::string(a.text);
        } else {
          int position = 4;
          build_object(a, o, position);
        }
        pool.objects.push_back(std::move(o));
        return;
      }
      case param_kind::integer:
        if (a.form == arg_form::integer) {
          pool.ints.push_back(a.value);
        } else if (a.form == arg_form::symbol && !p.param_ids.empty()) {
          const ids::ids_entry* e = lookup(param_table(a.at, p.param_ids), a.word, a.at, false);
          if (!e)
            fail(a.at,
                 util::format("[%.*s] argument [%.*s] not found in [%s.IDS]",
                              static_cast<int>(entry.size()), entry.data(),
                              static_cast<int>(a.word.size()), a.word.data(), p.param_ids.c_str()));
          pool.ints.push_back(e->value);
        } else {
          mismatch(a, p, entry);
        }
        return;
      case param_kind::string:
        if (a.form != arg_form::string) mismatch(a, p, entry);
        pool.strings.emplace_back(a.text);
        return;
      case param_kind::point: {
        bool two_integers = a.form == arg_form::bracket && a.count == 2 &&
                            elements[a.first].is_integer && elements[a.first + 1].is_integer;
        if (!two_integers) mismatch(a, p, entry);
        pool.points.push_back({elements[a.first].value, elements[a.first + 1].value});
        return;
      }
      case param_kind::action:
        mismatch(a, p, entry);
    }
  }

  // The arguments against the entry's parameters, pairwise, into a fresh pool.
  void type_arguments(const ids::ids_entry& e, const token& name,
                      std::pair<std::size_t, std::size_t> list) {
    pool.clear();
    auto [start, count] = list;
    std::size_t n = std::min(count, e.params.size());
    for (std::size_t i = 0; i < n; ++i)
      type_argument(args[call_args[start + i]], e.params[i], name.text);
    if (count > e.params.size())
      fail(args[call_args[start + n]].at, "Too many arguments to [" + std::string(name.text) + "]");
    if (count < e.params.size())
      fail(name.at, "Not enough arguments to [" + std::string(name.text) + "]");
    if (is_global_variable_entry(e.name)) pool.merge_global_strings();
  }

  void start_call() {
    depth = 0;
    args.clear();
    elements.clear();
    call_args.clear();
  }

  // ---- triggers and actions ----

  // word "(" [arguments] ")": the entry of the word in the table, its arguments typed into
  // the pool.
  const ids::ids_entry& call(const ids::ids_table*& slot, const char* table_name) {
    token name = expect(token_kind::word);
    const ids::ids_entry& e = entry_of(name, slot, table_name);
    type_arguments(e, name, parse_call_arguments());
    return e;
  }

  bcs::trigger trigger() {
    start_call();
    bcs::trigger t;
    if (at(token_kind::bang)) {
      t.negated = true;
      advance();
    }
    const ids::ids_entry& e = call(trigger_table, "TRIGGER");
    t.id = e.value;
    t.param1 = pool.take_int();
    t.param2 = pool.take_int();
    t.string1 = pool.take_string();
    t.string2 = pool.take_string();
    t.object = pool.take_object();
    return t;
  }

  bcs::action plain_action() {
    const ids::ids_entry& e = call(action_table, "ACTION");
    bcs::action a;
    a.id = e.value;
    a.actor = bcs::empty_object();
    a.object1 = pool.take_object();
    a.object2 = pool.take_object();
    a.int1 = pool.take_int();
    a.point = pool.take_point();
    a.int2 = pool.take_int();
    a.int3 = pool.take_int();
    a.string1 = pool.take_string();
    a.string2 = pool.take_string();
    return a;
  }

  bcs::action action() {
    start_call();
    if (!at(token_kind::kw_action_override)) {
      if (!at(token_kind::word)) expected("an action");
      return plain_action();
    }
    token override_name = cur;
    advance();
    expect(token_kind::lparen);
    std::uint32_t actor = parse_argument();
    expect(token_kind::comma);
    bcs::action a = plain_action();
    close_paren();
    pool.clear();
    type_argument(args[actor], actor_param, override_name.text);
    a.actor = pool.take_object();
    return a;
  }

  bcs::response response() {
    expect(token_kind::kw_response);
    expect(token_kind::hash);
    bcs::response r;
    r.weight = expect(token_kind::integer).value;
    while (at(token_kind::word) || at(token_kind::kw_action_override))
      r.actions.push_back(action());
    return r;
  }

  bool at_trigger() const { return at(token_kind::word) || at(token_kind::bang); }

  bcs::condition_response block() {
    expect(token_kind::kw_if);
    bcs::condition_response cr;
    while (at_trigger()) cr.triggers.push_back(trigger());
    expect(token_kind::kw_then);
    while (at(token_kind::kw_response)) cr.responses.push_back(response());
    expect(token_kind::kw_end);
    return cr;
  }

  void expect_end(const char* what) {
    if (!at(token_kind::end)) expected(what);
  }

  bcs::script whole() {
    bcs::script s;
    while (at(token_kind::kw_if)) s.push_back(block());
    expect_end("IF");
    return s;
  }
  std::vector<bcs::trigger> triggers() {
    std::vector<bcs::trigger> list;
    while (at_trigger()) list.push_back(trigger());
    expect_end("a trigger");
    return list;
  }
  std::vector<bcs::action> actions() {
    std::vector<bcs::action> list;
    while (at(token_kind::word) || at(token_kind::kw_action_override)) list.push_back(action());
    expect_end("an action");
    return list;
  }
};

template <typename Run>
auto run_parser(syntax::source& src, const compile_env& env, Run run) {
  parser p(src, env);
  p.advance();
  return run(p);
}

}  // namespace

std::string with_strrefs(std::string_view text, const std::vector<resolved_text>& resolved) {
  std::string out;
  std::size_t from = 0;
  for (const resolved_text& r : resolved) {
    if (r.start < from || r.end > text.size() || r.end < r.start) continue;
    out.append(text.substr(from, r.start - from));
    util::append_int(out, r.strref);
    from = r.end;
  }
  out.append(text.substr(from));
  return out;
}

bcs::script compile_baf(syntax::source& src, const compile_env& env) {
  return run_parser(src, env, [](parser& p) { return p.whole(); });
}

std::vector<bcs::trigger> compile_baf_triggers(syntax::source& src, const compile_env& env) {
  return run_parser(src, env, [](parser& p) { return p.triggers(); });
}

std::vector<bcs::action> compile_baf_actions(syntax::source& src, const compile_env& env) {
  return run_parser(src, env, [](parser& p) { return p.actions(); });
}

bcs::script compile_baf(orvan::run& r, std::string_view name, std::string_view text,
                        const compile_env& env) {
  syntax::source src = syntax::make_source(r, std::string(name), std::string(text));
  return compile_baf(src, env);
}

std::vector<bcs::trigger> compile_baf_triggers(orvan::run& r, std::string_view name,
                                               std::string_view text, const compile_env& env) {
  syntax::source src = syntax::make_source(r, std::string(name), std::string(text));
  return compile_baf_triggers(src, env);
}

std::vector<bcs::action> compile_baf_actions(orvan::run& r, std::string_view name,
                                             std::string_view text, const compile_env& env) {
  syntax::source src = syntax::make_source(r, std::string(name), std::string(text));
  return compile_baf_actions(src, env);
}

}  // namespace orvan::baf
