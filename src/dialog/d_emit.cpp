#include "dialog/d_emit.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/stats.hpp"
#include "common/text.hpp"

namespace orvan::d_emit {

namespace {

std::string number_form(std::int64_t n) {
  std::string s = "#";
  s += std::to_string(n);
  return s;
}

// An entry as D or TRA source: its display form, between double quotes when the text holds
// a tilde, or its number when it cannot be written as a literal (it holds both delimiters,
// or there is no such entry).
std::string source_form(const tlk::tlk_table& t, std::int64_t n) {
  if (n < 0 || n >= static_cast<std::int64_t>(t.size())) return number_form(n);
  const tlk::tlk_entry& e = t[static_cast<std::size_t>(n)];
  if (e.text.find('~') == std::string::npos) return tlk::display_string(t, n);
  if (e.text.find('"') != std::string::npos) return number_form(n);
  std::string s = "\"";
  s += e.text.str();
  s += '"';
  if (!e.sound.empty()) {
    s += " [";
    s += e.sound;
    s += ']';
  }
  return s;
}

// Appends a text placed inside a comment, where "*/" would end it early and "/*" would open
// a nested comment: a blank goes between the two characters.
void append_comment_safe(std::string& out, std::string_view text) {
  // Both delimiters hold a slash, so only slashes need a look at their neighbours.
  std::size_t from = 0;
  for (std::size_t p = text.find('/'); p != std::string_view::npos; p = text.find('/', p + 1)) {
    if (p > 0 && text[p - 1] == '*') {
      out.append(text.substr(from, p - from)).push_back(' ');
      from = p;
    }
    if (p + 1 < text.size() && text[p + 1] == '*') {
      out.append(text.substr(from, p + 1 - from)).push_back(' ');
      from = p + 1;
    }
  }
  out.append(text.substr(from));
}

// The triggered states with a weight, for finding the later states that trigger before a
// given one: a tree of the least weight of each range of states, so that ranges without
// such a state are passed over whole and the work follows the number of states found.
struct weight_tree {
  static constexpr std::int64_t none = INT64_MAX;  // no trigger or no weight
  std::size_t leaves = 1;
  std::vector<std::int64_t> least;

  explicit weight_tree(const std::vector<dlg::dlg_state>& states) {
    while (leaves < states.size()) leaves *= 2;
    least.assign(2 * leaves, none);
    for (std::size_t i = 0; i < states.size(); ++i)
      if (!states[i].trigger.empty() && states[i].trigger_weight)
        least[leaves + i] = *states[i].trigger_weight;
    for (std::size_t n = leaves - 1; n > 0; --n)
      least[n] = std::min(least[2 * n], least[2 * n + 1]);
  }

  // Calls f with each state at or after `from` whose weight is below w, in increasing
  // order, until f returns false.
  template <typename F>
  void each_below(std::size_t from, std::int64_t w, F&& f) const {
    visit(1, 0, leaves, from, w, f);
  }
  template <typename F>
  bool visit(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::int64_t w,
             F& f) const {
    if (hi <= from || least[node] >= w) return true;
    if (hi - lo == 1) return f(lo);
    std::size_t mid = lo + (hi - lo) / 2;
    return visit(2 * node, lo, mid, from, w, f) && visit(2 * node + 1, mid, hi, from, w, f);
  }
};

const var::variables no_variables;

struct printer {
  orvan::run& out_run;
  const dlg::dlg& d;
  const tlk::tlk_table& male;
  const tlk::tlk_table* female;
  std::string& out;
  std::string* tra;
  emission& run;
  bool comments = run.options.comments;
  bool text_mode = run.options.text;
  bool from = run.options.from_comments && run.options.comments;
  bool tra_refs = run.options.tra_references;
  const var::variables& vars = run.variables ? *run.variables : no_variables;
  bool nontrivial_weights = false;
  std::optional<weight_tree> weights{};  // built for the first comment that needs it
  std::size_t listed = 0;                // state numbers listed in comments so far
  dlg::origin_target origins =
      from && run.origins ? dlg::find_origin_target(*run.origins, d.name) : dlg::origin_target{};

  // SAY, REPLY and JOURNAL texts.
  void string(const dlg::text_ref& t) {
    if (std::holds_alternative<dlg::Literal>(t)) throw failure("emit_d:ts: lse");
    if (std::holds_alternative<dlg::TraRef>(t)) throw failure("emit_d:ts: ts");
    std::int64_t n = std::get<dlg::Strref>(t).n;
    std::string m = tlk::display_string(male, n);
    // A female table without entry n contributes no text: its invalid-reference form
    // would make the printed text unreadable to the compiler.
    bool has_female = female && n >= 0 && n < static_cast<std::int64_t>(female->size());
    std::string f = has_female ? tlk::display_string(*female, n) : std::string();
    bool both = !f.empty() && f != m;
    // The texts as D or TRA source, where they must read back as the same string: a text
    // that cannot be written between delimiters stands as its number.
    auto source = [&] {
      std::string ms = source_form(male, n);
      if (!both || ms.front() == '#') return ms;
      std::string fs = source_form(*female, n);
      return fs.front() == '#' ? number_form(n) : ms + " " + fs;
    };
    if (tra) {
      auto& tr = run.numbering;
      auto [it, added] = tr.numbers.try_emplace(m, 0);
      if (added) {
        it->second = ++tr.counter;
        tra->append(util::format("@%-3lld = ", static_cast<long long>(it->second)));
        if (tra_refs) {
          tra->push_back('#');
          util::append_int(*tra, n);
          tra->append(" /* ");
          append_comment_safe(*tra, m);
          if (both) append_comment_safe(tra->append(" "), f);
          tra->append(" */");
        } else {
          tra->append(source());
        }
        tra->push_back('\n');
      }
      out.push_back('@');
      util::append_int(out, it->second);
      if (comments) {
        out.append(" /* ");
        append_comment_safe(out, m);
        out.append(" #");
        util::append_int(out, n);
        out.append(" */");
      }
      return;
    }
    if (text_mode) {
      out.append(source());
      if (comments) {
        out.append(" /* #");
        util::append_int(out, n);
        out.append(" */");
      }
    } else {
      out.push_back('#');
      util::append_int(out, n);
      if (comments) {
        out.append(" /* ");
        append_comment_safe(out, m);
        if (both) append_comment_safe(out.append(" "), f);
        out.append(" */");
      }
    }
  }

  void transition(const dlg::dlg_transition& t) {
    out.append("  IF ~");
    if (t.trigger) dlg::append_normalized_d_text(out, *t.trigger, vars);
    out.append("~ THEN");
    if (t.reply) {
      out.append(" REPLY ");
      string(*t.reply);
    }
    if (t.action) {
      out.append(" DO ~");
      dlg::append_normalized_d_text(out, *t.action, vars);
      out.push_back('~');
    }
    // A journal text with its solved or unsolved bit is printed in that form, after the
    // other flags (FLAGS sets the whole word, the journal form then adds its bit).
    std::int64_t journal_bit = 0;
    if (t.journal)
      journal_bit = t.extra_flags & dlg::solved_journal     ? dlg::solved_journal
                    : t.extra_flags & dlg::unsolved_journal ? dlg::unsolved_journal
                                                            : 0;
    if (t.journal && journal_bit == 0) {
      out.append(" JOURNAL ");
      string(*t.journal);
    }
    if (std::int64_t flags = t.extra_flags & ~journal_bit; flags != 0) {
      out.append(" FLAGS ");
      util::append_int(out, flags);
    }
    if (journal_bit != 0) {
      out.append(journal_bit == dlg::solved_journal ? " SOLVED_JOURNAL " : " UNSOLVED_JOURNAL ");
      string(*t.journal);
    }
    if (std::holds_alternative<dlg::Exit>(t.next)) {
      out.append(" EXIT");
    } else if (const auto* e = std::get_if<dlg::Extern>(&t.next)) {
      if (e->dialogue == d.name) {
        out.append(" GOTO ");
      } else {
        out.append(" EXTERN ~").append(e->dialogue).append("~ ");
      }
      util::append_int(out, e->state);
    } else if (std::holds_alternative<dlg::Symbolic>(t.next)) {
      throw failure("emit_d : symbolic next");
    } else {
      throw failure("emit_d : unresolved COPY_TRANS");
    }
    out.push_back('\n');
  }

  // The comment naming the later states whose weight is below w.
  void later_states_before(std::size_t i, std::int64_t w) {
    if (!weights) weights.emplace(d.states);
    bool any = false;
    weights->each_below(i + 1, w, [&](std::size_t j) {
      if (!any) out.append("/* Triggers after states #:");
      any = true;
      if (listed == listed_states_limit) {
        out.append(" ...");
        return false;
      }
      ++listed;
      out.push_back(' ');
      util::append_int(out, static_cast<std::int64_t>(j));
      return true;
    });
    if (any) out.append(" even though they appear after this state */\n");
  }

  void state(std::size_t i) {
    const dlg::dlg_state& s = d.states[i];
    out.append("\nIF ");
    if (nontrivial_weights && !s.trigger.empty() && s.trigger_weight) {
      std::int64_t w = *s.trigger_weight;
      out.append("WEIGHT #");
      util::append_int(out, w);
      out.push_back(' ');
      if (comments) later_states_before(i, w);
    }
    out.push_back('~');
    dlg::append_normalized_d_text(out, s.trigger, vars);
    out.append("~ THEN BEGIN ");
    util::append_int(out, static_cast<std::int64_t>(i));
    if (from) {
      out.append(" // from:");
      auto each = [&](const dlg::origin_view& o) {
        out.push_back(' ');
        if (o.dialogue != d.name) out.append(o.dialogue).push_back(':');
        util::append_int(out, o.state);
        out.push_back('.');
        util::append_int(out, o.transition);
      };
      if (run.origins)
        dlg::for_each_origin(*run.origins, origins, static_cast<std::int64_t>(i), each);
    }
    out.append("\n  SAY ");
    string(s.say);
    out.push_back('\n');
    for (std::size_t j = 0; j < s.transitions.size(); ++j) {
      try {
        transition(s.transitions[j]);
      } catch (const std::exception& e) {
        util::log_and_print(out_run, "ERROR: problem emitting trans %zu: %s\n", j,
                            describe(e).c_str());
        throw;
      }
    }
    out.append("END\n");
  }

  void print_state(std::size_t i) {
    try {
      state(i);
    } catch (const std::exception& e) {
      util::log_and_print(out_run, "ERROR: problem emitting state %zu: %s\n", i,
                          describe(e).c_str());
      throw;
    }
  }
};

// A weight below the running maximum of the weights before it.
bool weights_nontrivial(const dlg::dlg& d) {
  std::int64_t highest = 0;
  for (const auto& s : d.states) {
    if (!s.trigger_weight) continue;
    if (*s.trigger_weight < highest) return true;
    highest = *s.trigger_weight;
  }
  return false;
}

}  // namespace

void emit_d_text(orvan::run& r, const dlg::dlg& d, const tlk::tlk_table& male,
                 const tlk::tlk_table* female, std::string& d_text, std::string* tra,
                 std::optional<std::int64_t> state, emission& e) {
  printer p{r, d, male, female, d_text, tra, e};
  if (tra && p.comments) tra->append("// ").append(d.name).append(" translation file\n");
  p.nontrivial_weights = weights_nontrivial(d);
  if (state) {
    if (*state < 0 || *state >= static_cast<std::int64_t>(d.states.size()))
      throw failure(util::format("emit_d: %s has no state %lld", d.name.c_str(),
                                 static_cast<long long>(*state)));
    p.print_state(static_cast<std::size_t>(*state));
    return;
  }
  d_text.append("BEGIN ~").append(d.name).append("~");
  if (d.flags != 0) {
    d_text.push_back(' ');
    util::append_int(d_text, d.flags);
    if (p.comments) d_text.append(" // non-zero flags may indicate non-pausing dialogue");
  }
  d_text.push_back('\n');
  if (p.comments && p.nontrivial_weights)
    d_text.append(
        "//////////////////////////////////////////////////\n"
        "// WARNING: this file contains non-trivial WEIGHTs\n"
        "//////////////////////////////////////////////////\n");
  for (std::size_t i = 0; i < d.states.size(); ++i) p.print_state(i);
}

void emit_d(orvan::run& r, const dlg::dlg& d, const std::string& output_name,
            const tlk::tlk_table& male, const tlk::tlk_table* female, platform::out_file& d_out,
            platform::out_file* tra_out, emission& e, std::optional<std::int64_t> state) {
  stats::time(r, "emit D", [&] {
    std::string text, tra;
    text.reserve(1 << 16);
    try {
      emit_d_text(r, d, male, female, text, tra_out ? &tra : nullptr, state, e);
    } catch (...) {
      // What was printed before the failure stays in the output.
      platform::write(d_out, text);
      if (tra_out) platform::write(*tra_out, tra);
      throw;
    }
    platform::write(d_out, text);
    if (!state) {
      platform::close(d_out);
      util::log_or_print(r, "[%s] created from [%s.DLG]\n", output_name.c_str(), d.name.c_str());
    }
    if (tra_out) {
      platform::write(*tra_out, tra);
      platform::close(*tra_out);
    }
  });
}

}  // namespace orvan::d_emit
