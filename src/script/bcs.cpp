/*
 * Writes a script model as BCS text and gives numbered access to the fields of a script object.
 * The writer walks blocks, triggers, responses and actions in order and appends everything to one
 * string, with the same marker opening and closing each section. The numbering of object fields is
 * shared: the writer prints in that order, and the BAF parser fills objects by the same indexes.
 */
#include "script/bcs.hpp"

#include "common/failure.hpp"
#include "common/text.hpp"

namespace orvan::bcs {

namespace {

// Renumbering changes both the written text and what the parser fills. Its second identifier, for
// instance, is set at position 3, and 12 - 3 = 9 selects identifier2.
std::int32_t* field_pointer(script_object& o, int index) {
  switch (index) {
    case 0:
      return &o.ea;
    case 1:
      return &o.general;
    case 2:
      return &o.race;
    case 3:
      return &o.subrace;
    case 4:
      return &o.class_id;
    case 5:
      return &o.specific;
    case 6:
      return &o.gender;
    case 7:
      return &o.alignment;
    case 8:
      return &o.identifier1;
    case 9:
      return &o.identifier2;
    case 10:
      return &o.identifier3;
    case 11:
      return &o.identifier4;
    case 12:
      return &o.identifier5;
    default:
      return nullptr;
  }
}

// Appends the text of the BCS format to one string.
struct writer {
  std::string out;
  bool with_subrace = false;

  void number(std::int64_t v) { util::append_int(out, v); }
  void quoted(const std::string& s) {
    out += '"';
    out += s;
    out += '"';
  }

  void object(const script_object& o) {
    out += "OB\n";
    for (int i = 0; i < 13; ++i) {
      // The subrace has no column in the shorter layout, which therefore holds 12 numbers instead
      // of 13 and also leaves out the rect and the two extras.
      if (i == 3 && !with_subrace) continue;
      number(object_field(o, i));
      out += ' ';
    }
    if (!with_subrace) {
      quoted(o.name);
      out += "OB\n";
      return;
    }
    out += '[';
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0) out += '.';
      number(o.rect[i]);
    }
    out += "] ";
    quoted(o.name);
    out += ' ';
    number(o.extra1);
    out += ' ';
    number(o.extra2);
    out += " OB\n";
  }

  void trigger_(const trigger& t) {
    out += "TR\n";
    number(t.id);
    out += ' ';
    number(t.param1);
    // The negation flag sits between the first two parameters: id 7, param1 3, negated, with the
    // rest zero, begins "7 3 1 0 0".
    out += t.negated ? " 1 " : " 0 ";
    number(t.param2);
    out += ' ';
    number(t.param3);
    out += ' ';
    quoted(t.string1);
    out += ' ';
    quoted(t.string2);
    out += ' ';
    object(t.object);
    out += "TR\n";
  }

  void action_(const action& a) {
    out += "AC\n";
    number(a.id);
    // No separator follows the id, so id 5 and the actor's opening marker share a line as "5OB".
    object(a.actor);
    object(a.object1);
    object(a.object2);
    // The point's coordinates go between int1 and int2; int3 is written apart because its string
    // follows without a space.
    for (std::int32_t v : {a.int1, a.point.x, a.point.y, a.int2}) {
      number(v);
      out += ' ';
    }
    number(a.int3);
    quoted(a.string1);
    out += ' ';
    quoted(a.string2);
    out += " AC\n";
  }

  // An empty script still gets both outer markers, "SC" twice. A response of weight 100 with an
  // action starts "RE", then "100AC" on the next line.
  void whole(const script& s) {
    out += "SC\n";
    for (const condition_response& cr : s) {
      out += "CR\nCO\n";
      for (const trigger& t : cr.triggers) trigger_(t);
      out += "CO\nRS\n";
      for (const response& r : cr.responses) {
        out += "RE\n";
        number(r.weight);
        for (const action& a : r.actions) action_(a);
        out += "RE\n";
      }
      out += "RS\nCR\n";
    }
    out += "SC\n";
  }
};

}  // namespace

std::int32_t& object_field(script_object& o, int index) {
  std::int32_t* p = field_pointer(o, index);
  if (!p) throw failure(util::format("no object field %d", index));
  return *p;
}

std::int32_t object_field(const script_object& o, int index) {
  // The cast selects the overload above, without which this would call itself. The field is only
  // read and copied.
  return object_field(const_cast<script_object&>(o), index);
}

script_object empty_object() {
  return script_object{};
}

bool is_empty_object(const script_object& o) {
  // Subrace, rect and the extras are not considered, so an object that differs only in those
  // counts as empty.
  for (int i = 0; i < 13; ++i)
    if (i != 3 && object_field(o, i) != 0) return false;
  return o.name.empty();
}

std::string bcs_text(const script& s, bool with_subrace) {
  writer w;
  w.with_subrace = with_subrace;
  w.whole(s);
  // A member is not moved implicitly on return, so the move avoids copying the whole text.
  return std::move(w.out);
}

void save_script(const load::game& g, platform::out_file& out, const script& s) {
  platform::write(out, bcs_text(s, g.has_subrace_ids));
}

}  // namespace orvan::bcs
