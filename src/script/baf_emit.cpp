#include "script/baf_emit.hpp"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "game/tlk.hpp"
#include "script/ids.hpp"

namespace orvan::baf {

namespace {

using ids::param_kind;

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A value of the typed pool a trigger or action offers its declared parameters.
struct pool_value {
  param_kind kind = param_kind::integer;
  std::variant<std::int32_t, std::string_view, const bcs::script_object*, bcs::point> value;
  bool taken = false;
};

// The values of one trigger or action in their fixed order: at most nine (an action of a
// global-variable entry).
struct value_pool {
  std::array<pool_value, 9> values;
  std::size_t size = 0;

  template <typename V>
  void add(param_kind kind, V v) {
    values[size++] = pool_value{kind, v, false};
  }
  // The two strings; for a global-variable entry the first one is stored as a six-character
  // scope followed by the name and is offered as the name, then the scope. A first string
  // shorter than six characters is all scope.
  void add_strings(const std::string& entry, std::string_view string1, std::string_view string2) {
    if (is_global_variable_entry(entry)) {
      bool whole = string1.size() < 6;
      add(param_kind::string, whole ? std::string_view() : string1.substr(6));
      add(param_kind::string, whole ? string1 : string1.substr(0, 6));
    } else {
      add(param_kind::string, string1);
    }
    add(param_kind::string, string2);
  }
  // Takes the first remaining value of the kind; nullptr when there is none.
  pool_value* take(param_kind kind) {
    for (std::size_t i = 0; i < size; ++i) {
      if (values[i].taken || values[i].kind != kind) continue;
      values[i].taken = true;
      return &values[i];
    }
    return nullptr;
  }
};

std::size_t string_parameters(const ids::ids_entry& e) {
  return static_cast<std::size_t>(std::count_if(e.params.begin(), e.params.end(), [](auto& p) {
    return p.param_type == param_kind::string;
  }));
}

// Which of the stored values of each kind but strings are set (not 0, not the empty
// object), in the order in which an entry's parameters of that kind take them.
struct set_values {
  std::vector<bool> integers, points, objects;
};

// Whether the entry has a parameter for every set value: the parameters of a kind take the
// first values of that kind, so a set value past their number would not be printed.
bool holds(const ids::ids_entry& e, const set_values& set) {
  auto covers = [&](param_kind kind, const std::vector<bool>& values) {
    std::size_t n = static_cast<std::size_t>(std::count_if(
        e.params.begin(), e.params.end(), [&](auto& p) { return p.param_type == kind; }));
    return std::find(values.begin() + static_cast<std::ptrdiff_t>(std::min(n, values.size())),
                     values.end(), true) == values.end();
  };
  return covers(param_kind::integer, set.integers) && covers(param_kind::point, set.points) &&
         covers(param_kind::object, set.objects);
}

// Among the entries with the value (the later in the file first): the first whose number
// of string parameters fits the stored strings and holds every one that is not empty;
// else the first that holds them all; else the first. (An entry with fewer string
// parameters than the stored strings need would print without the last of them.) Entries
// that also hold every other set value come first, so that an entry without parameters
// does not stand for one whose numbers, points or objects are set.
const ids::ids_entry& choose_entry(load::game& g, const char* table, std::int32_t value,
                                   const std::string& string1, const std::string& string2,
                                   const set_values& set) {
  std::vector<const ids::ids_entry*> candidates = ids::ids_entries_of_value(g, table, value);
  if (candidates.empty())
    throw failure(util::format("%s value %ld has no entry in %s.IDS",
                               std::string_view(table) == "TRIGGER" ? "trigger" : "action",
                               static_cast<long>(value), table));
  const std::size_t needed = !string2.empty() ? 2 : !string1.empty() ? 1 : 0;
  const ids::ids_entry* by_strings[2][2] = {};  // [holds the other values][fits the strings]
  for (const ids::ids_entry* e : candidates) {
    std::size_t n = string_parameters(*e);
    if (n < needed) continue;
    bool fits = n == 0 ? string1.empty() && string2.empty()
                       : !string1.empty() && (n < 2 || !string2.empty());
    const ids::ids_entry*& best = by_strings[holds(*e, set)][fits];
    if (!best) best = e;
  }
  for (const ids::ids_entry* e :
       {by_strings[1][1], by_strings[1][0], by_strings[0][1], by_strings[0][0]})
    if (e) return *e;
  return *candidates.front();
}

struct emitter {
  load::game& g;
  std::string out;

  void number(std::int64_t v) { util::append_int(out, v); }
  void quoted(std::string_view s) {
    out += '"';
    out += s;
    out += '"';
  }

  void object(const bcs::script_object& o) {
    if (!o.name.empty()) {
      quoted(o.name);
      return;
    }
    int open = 0;
    bool wrote = false;
    for (int i = 12; i >= 8; --i) {
      std::int32_t v = bcs::object_field(o, i);
      if (v == 0) continue;
      if (wrote) {
        out += '(';
        ++open;
      }
      out += ids::ids_name_of_value(g, "OBJECT", v);
      wrote = true;
    }
    // The specifier fields of the game's layout, in table order.
    static constexpr int short_layout[] = {0, 1, 2, 4, 5, 6, 7};
    static constexpr int long_layout[] = {0, 1, 2, 3, 4, 5, 6, 7};
    bool subrace = g.has_subrace_ids;
    const int* fields = subrace ? long_layout : short_layout;
    int count = subrace ? 8 : 7;
    int last = -1;
    for (int k = 0; k < count; ++k)
      if (bcs::object_field(o, fields[k]) != 0) last = k;
    if (last >= 0) {
      if (wrote) {
        out += '(';
        ++open;
      }
      out += '[';
      for (int k = 0; k <= last; ++k) {
        if (k > 0) out += '.';
        std::int32_t v = bcs::object_field(o, fields[k]);
        if (v == 0)
          out += '0';
        else
          out += ids::ids_name_of_value(g, specifier_table_name(subrace, k), v);
      }
      out += ']';
      wrote = true;
    }
    if (!wrote) out += "[ANYONE]";
    out.append(static_cast<std::size_t>(open), ')');
  }

  // Each declared parameter takes the first remaining pool value of its kind.
  void arguments(const ids::ids_entry& e, value_pool& pool) {
    bool first = true;
    for (const ids::ids_param& p : e.params) {
      pool_value* it = pool.take(p.param_type);
      if (!it)
        throw failure(util::format("[%s] declares more %s parameters than the script holds",
                                   e.name.c_str(), ids::param_type_name(p.param_type)));
      if (!first) out += ',';
      first = false;
      switch (p.param_type) {
        case param_kind::integer: {
          std::int32_t v = std::get<std::int32_t>(it->value);
          if (p.param_ids.empty())
            number(v);
          else
            out += ids::ids_name_of_value(g, p.param_ids, v);
          break;
        }
        case param_kind::string:
          quoted(std::get<std::string_view>(it->value));
          break;
        case param_kind::object:
          object(*std::get<const bcs::script_object*>(it->value));
          break;
        case param_kind::point: {
          bcs::point pt = std::get<bcs::point>(it->value);
          out += '[';
          number(pt.x);
          out += '.';
          number(pt.y);
          out += ']';
          break;
        }
        case param_kind::action:
          break;  // never in a pool: the find above failed
      }
    }
  }

  // A comment runs to the end of its line: line ends in the text (a name that is not a
  // resource's, shown as it is) are left out, so the printed source still compiles.
  void comment(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    out += "  // ";
    out += text;
  }

  void trigger_comment(const std::string& entry, const bcs::trigger& t) {
    if (entry == "Dead")
      comment_on_resource(t.string1, "CRE", 12);
    else if (is_one_of(entry, {"HasItem", "PartyHasItem"}))
      comment_on_resource(t.string1, "ITM", 12);
    else if (!t.object.name.empty())
      comment_on_resource(t.object.name, "CRE", 12);
  }

  void action_comment(const std::string& entry, const bcs::action& a) {
    if (is_one_of(entry, {"AddSpecialAbility", "ApplySpellRES", "ForceSpellRES",
                          "ReallyForceSpellRES", "SpellRES"}))
      comment_on_resource(a.string1, "SPL", 8);
    else if (is_one_of(entry,
                       {"CreateCreature", "CreateCreatureObject", "CreateCreatureObjectDoor",
                        "CreateCreatureObjectOffScreen", "CreateCreatureOffScreen", "CutSceneId"}))
      comment_on_resource(a.string1, "CRE", 12);
    else if (is_one_of(entry,
                       {"CreateItem", "DestroyItem", "GiveItem", "GiveItemCreate", "UseItem"}))
      comment_on_resource(a.string1, "ITM", 12);
    else if (is_one_of(entry, {"DisplayString", "DisplayStringHead", "DisplayStringNoName",
                               "FloatMessage"}))
      comment(tlk::display_string_one_line(g.dialog, a.int1));
  }

  // A comment on a resource with an empty name would say nothing: it is left out.
  void comment_on_resource(const std::string& name, std::string_view ext, std::size_t offset) {
    if (!name.empty()) comment(resource_name_comment(g, name, ext, offset));
  }

  void trigger_(const bcs::trigger& t, std::int64_t& indent) {
    if (indent > 0) {
      out += "    ";
      --indent;
    } else {
      out += "  ";
    }
    if (t.negated) out += '!';
    const ids::ids_entry& e =
        choose_entry(g, "TRIGGER", t.id, t.string1, t.string2,
                     {{t.param1 != 0, t.param2 != 0}, {}, {!bcs::is_empty_object(t.object)}});
    out += e.name;
    out += '(';
    value_pool pool;
    pool.add(param_kind::integer, t.param1);
    pool.add(param_kind::integer, t.param2);
    pool.add_strings(e.name, t.string1, t.string2);
    pool.add(param_kind::object, &t.object);
    arguments(e, pool);
    out += ')';
    trigger_comment(e.name, t);
    if (e.name == "OR") indent += t.param1;
    out += '\n';
  }

  void action_(const bcs::action& a) {
    out += "    ";
    bool overridden = !bcs::is_empty_object(a.actor);
    if (overridden) {
      out += "ActionOverride(";
      object(a.actor);
      out += ',';
    }
    const ids::ids_entry& e =
        choose_entry(g, "ACTION", a.id, a.string1, a.string2,
                     {{a.int1 != 0, a.int2 != 0, a.int3 != 0},
                      {a.point != bcs::point{}},
                      {!bcs::is_empty_object(a.object1), !bcs::is_empty_object(a.object2)}});
    out += e.name;
    out += '(';
    value_pool pool;
    pool.add(param_kind::object, &a.object1);
    pool.add(param_kind::object, &a.object2);
    pool.add(param_kind::integer, a.int1);
    pool.add(param_kind::point, a.point);
    pool.add(param_kind::integer, a.int2);
    pool.add(param_kind::integer, a.int3);
    pool.add_strings(e.name, a.string1, a.string2);
    arguments(e, pool);
    out += ')';
    if (overridden) out += ')';
    action_comment(e.name, a);
    out += '\n';
  }

  void whole(const bcs::script& s) {
    for (const bcs::condition_response& cr : s) {
      out += "IF\n";
      std::int64_t indent = 0;  // wide enough for the sum of any OR counts
      for (const bcs::trigger& t : cr.triggers) trigger_(t, indent);
      out += "THEN\n";
      for (const bcs::response& r : cr.responses) {
        out += "  RESPONSE #";
        number(r.weight);
        out += '\n';
        for (const bcs::action& a : r.actions) action_(a);
      }
      out += "END\n\n";
    }
  }
};

// A name that can stand for a game resource: one to eight characters, no directory part.
bool is_resource_name(std::string_view name) {
  return !name.empty() && name.size() <= 8 && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

std::string specifier_table_name(bool with_subrace, int position) {
  static constexpr const char* without[] = {"EA",       "GENERAL", "RACE", "CLASS",
                                            "SPECIFIC", "GENDER",  "ALIGN"};
  static constexpr const char* with[] = {"EA",    "GENERAL",  "RACE",   "SUBRACE",
                                         "CLASS", "SPECIFIC", "GENDER", "ALIGNMNT"};
  int count = with_subrace ? 8 : 7;
  if (position < 0 || position >= count)
    throw failure(util::format("Don't know what to do with the %dth specifier", position));
  return with_subrace ? with[position] : without[position];
}

bool is_global_variable_entry(std::string_view name) {
  return is_one_of(name, {"CreateCreatureAtLocation", "Global", "GlobalGT", "GlobalLT",
                          "IncrementGlobal", "RealSetGlobalTimer", "SetGlobal", "SetGlobalTimer"});
}

std::string resource_name_comment(load::game& g, std::string_view name, std::string_view ext,
                                  std::size_t offset) {
  std::string fallback(name);
  if (!is_resource_name(name)) return fallback;
  std::string bytes;
  try {
    bytes = load::load_resource(g, true, name, ext, load::on_miss::quiet).bytes;
  } catch (const std::exception&) {
  }
  if (bytes.size() < offset + 4) return fallback;
  return tlk::display_string_one_line(g.dialog, util::read_int(bytes, offset));
}

std::string baf_text(load::game& g, const bcs::script& s) {
  emitter e{g, {}};
  e.whole(s);
  return std::move(e.out);
}

void print_script(load::game& g, platform::out_file& out, const bcs::script& s) {
  platform::write(out, baf_text(g, s));
}

}  // namespace orvan::baf
