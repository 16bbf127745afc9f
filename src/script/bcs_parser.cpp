// The grammar of BCS text:
//   script   := nothing | SC block* SC
//   block    := CR CO trigger* CO RS response* RS CR
//   trigger  := TR int int [int int int str str] object TR
//   response := RE int action* RE
//   action   := AC int object object object int int int int [int] [str] [str] AC
//   object   := OB int* ["[" int "." int "." int "." int "]"] str int* OB
#include <string>

#include "common/failure.hpp"
#include "common/text.hpp"
#include "script/bcs.hpp"
#include "script/bcs_lexer.hpp"
#include "syntax/parse.hpp"

namespace orvan::bcs {

namespace {

struct parser {
  bcs_lexer lex;
  token cur;

  explicit parser(syntax::source& src) : lex(src) { cur = lex.next(); }

  void advance() { cur = lex.next(); }
  bool at(token_kind k) const { return cur.kind == k; }
  [[noreturn]] void syntax_error() { syntax::parse_error(*lex.cur.src, "syntax error"); }
  void expect(token_kind k) {
    if (!at(k)) syntax_error();
    advance();
  }
  std::int32_t integer() {
    if (!at(token_kind::integer)) syntax_error();
    std::int32_t v = cur.value;
    advance();
    return v;
  }
  std::string string() {
    if (!at(token_kind::string)) syntax_error();
    std::string s(cur.text);
    advance();
    return s;
  }

  script_object object() {
    expect(token_kind::ob);
    std::int32_t numbers[13];
    int count = 0;
    while (at(token_kind::integer)) {
      if (count < 13) numbers[count] = cur.value;
      ++count;
      advance();
    }
    if (count != 12 && count != 13)
      syntax::parse_error(*lex.cur.src, util::format("OB list has %d entries", count));
    script_object o = empty_object();
    if (count == 12) {
      // ea general race class specific gender alignment identifier1..5: no subrace
      o.ea = numbers[0];
      o.general = numbers[1];
      o.race = numbers[2];
      for (int i = 3; i < 12; ++i) object_field(o, i + 1) = numbers[i];
    } else {
      for (int i = 0; i < 13; ++i) object_field(o, i) = numbers[i];
    }
    if (at(token_kind::lbracket)) {
      advance();
      for (int i = 0; i < 4; ++i) {
        if (i > 0) expect(token_kind::dot);
        o.rect[static_cast<std::size_t>(i)] = integer();
      }
      expect(token_kind::rbracket);
    }
    o.name = string();
    // The numbers after the name are the extras of the layout with subrace; a missing one
    // reads as 0. The short layout has none and ignores any.
    for (int i = 0; at(token_kind::integer); ++i) {
      if (count == 13 && i == 0) o.extra1 = cur.value;
      if (count == 13 && i == 1) o.extra2 = cur.value;
      advance();
    }
    expect(token_kind::ob);
    return o;
  }

  trigger trigger_() {
    expect(token_kind::tr);
    trigger t;
    t.id = integer();
    t.param1 = integer();
    if (at(token_kind::integer)) {
      t.negated = integer() == 1;
      t.param2 = integer();
      t.param3 = integer();
      t.string1 = string();
      t.string2 = string();
    }
    t.object = object();
    expect(token_kind::tr);
    return t;
  }

  action action_() {
    expect(token_kind::ac);
    action a;
    a.id = integer();
    a.actor = object();
    a.object1 = object();
    a.object2 = object();
    a.int1 = integer();
    a.point.x = integer();
    a.point.y = integer();
    a.int2 = integer();
    if (at(token_kind::integer)) {
      a.int3 = integer();
    } else {
      syntax::report(*lex.cur.src, "PARSE",
                     "non-optional ACTION parameter omitted, defaulting to 0");
    }
    a.string1 = at(token_kind::string) ? string() : a.object1.name;
    a.string2 = at(token_kind::string) ? string() : a.object2.name;
    expect(token_kind::ac);
    return a;
  }

  response response_() {
    expect(token_kind::re);
    response r;
    r.weight = integer();
    while (at(token_kind::ac)) r.actions.push_back(action_());
    expect(token_kind::re);
    return r;
  }

  condition_response block() {
    expect(token_kind::cr);
    expect(token_kind::co);
    condition_response cr;
    while (at(token_kind::tr)) cr.triggers.push_back(trigger_());
    expect(token_kind::co);
    expect(token_kind::rs);
    while (at(token_kind::re)) cr.responses.push_back(response_());
    expect(token_kind::rs);
    expect(token_kind::cr);
    return cr;
  }

  script whole() {
    script s;
    if (at(token_kind::end)) return s;
    expect(token_kind::sc);
    while (at(token_kind::cr)) s.push_back(block());
    expect(token_kind::sc);
    if (!at(token_kind::end)) syntax_error();
    return s;
  }
};

}  // namespace

script parse_bcs_source(syntax::source& src) {
  parser p(src);
  return p.whole();
}

script parse_bcs(orvan::run& r, const std::string& file_name, std::string text) {
  return syntax::parse_string(r, file_name, std::move(text), "parsing .bcs files",
                              parse_bcs_source);
}

}  // namespace orvan::bcs
