/*
 * Rewrites D and TP2 source so that its literal strings refer to translations or string numbers.
 * Both operations take the same path: the grammar chosen by extension parses the input to fill a
 * record of literals, the literals become search passes, and apply_passes runs these over the
 * file's text. Traifying builds the TRA text in the same loop, so its numbers agree with the
 * references put into the source. Results are complete in memory before an output is opened, and
 * errors are reported with the input's name and go on to the caller.
 */
#include "driver/convert.hpp"

#include "common/backups.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "dialog/d_emit.hpp"
#include "dialog/d_grammar.hpp"
#include "dialog/d_parser.hpp"
#include "driver/conversions.hpp"
#include "driver/text_passes.hpp"
#include "installer/tp_parser.hpp"
#include "syntax/parse.hpp"

namespace orvan::driver {

namespace {

// The literals of a file, by the grammar of its extension. `option` names the operation in
// the message about an extension without a grammar.
std::vector<tlk::literal_text> literals_of(orvan::run& r, const std::string& input,
                                           const std::string& option,
                                           const std::vector<source_grammar>& grammars) {
  // Upper-cased to match the table's spelling, so setup.tp2 finds the TP2 entry. If two entries
  // share an extension, the later one wins.
  std::string ext = util::upper(util::split_extension(input).second);
  const source_grammar* grammar = nullptr;
  for (const source_grammar& g : grammars)
    if (g.extension == ext) grammar = &g;
  if (!grammar) {
    util::log_and_print(r, "ERROR: don't know how to %s files with extension [%s]\n",
                        option.c_str(), ext.c_str());
    throw failure(ext);
  }
  // The parse fills this record through the pointer in the resolver, so both must live until
  // parse_file_with returns.
  tra::literal_record record;
  tra::resolver collecting;
  collecting.literals = &record;
  collecting.as_written = true;
  syntax::parse_file_with(r, input, grammar->timing_label,
                          [&](syntax::source& src) { grammar->parse(src, collecting); });
  // The move is spelt out because returning a member of a local object would copy it.
  return std::move(record.literals);
}

// An output written whole, backed up first: a failure leaves the old file as it was.
void write_whole(orvan::run& r, const std::string& name, std::string_view bytes) {
  platform::out_file out = util::open_for_writing(r, name, true);
  platform::write(out, bytes);
  platform::close(out);
}

// The TRA file beside the D output: its name without the extension, plus ".TRA".
std::string tra_name_for(const std::string& output) {
  // The dot must be in the file name part: out.d/SAM is refused, while out/SAM.D gives
  // out/SAM.TRA.
  if (util::file_name_part(output).find('.') == std::string::npos)
    throw failure("no .TRA file name can be formed from [" + output + "], which has no extension");
  return tra_file_name(output);
}

}  // namespace

std::string replace_literally(std::string_view text, std::string_view search,
                              std::string_view replacement) {
  // An empty search text would match at the same place for ever, as from would not advance.
  if (search.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  // The search resumes behind each match, so replacements are not searched again: replacing aa by
  // b in aaa gives ba.
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, from)) {
    if (out.empty()) out.reserve(text.size());
    out.append(text.substr(from, at - from)).append(replacement);
    from = at + search.size();
  }
  // A match moves from forward by at least one, so zero means that nothing was found.
  if (from == 0) return std::string(text);
  out.append(text.substr(from));
  return out;
}

std::string tra_literal(std::string_view text) {
  bool quotes =
      text.find('~') != std::string_view::npos && text.find('"') == std::string_view::npos;
  std::string delimiter = quotes ? "\"" : "~";
  return delimiter + std::string(text) + delimiter;
}

// With first at 100, a literal Hi with sound SND1 and female text Hey gives the TRA line "@100  =
// ~Hi~ [SND1] ~Hey~". In the source, ~Hi~ becomes @100, while [SND1] and ~Hey~ are removed.
traified traify_text(std::string source, const std::vector<tlk::literal_text>& literals,
                     std::int64_t first) {
  traified r;
  std::vector<text_pass> passes;
  // Both delimited forms of a text replaced (or removed), and its sound removed.
  auto replace_text = [&](const std::string& text, const std::string& by) {
    // The passes cover both delimiters, since the literal's text alone does not tell which one the
    // source used.
    passes.push_back({'~', text, '~', by});
    passes.push_back({'"', text, '"', by});
  };
  // Appends to the TRA line as well as queueing a pass, so it must be called right after the text
  // that the sound belongs to.
  auto sound = [&](const std::string& s) {
    if (s.empty()) return;
    r.tra += " [" + s + "]";
    passes.push_back({'[', s, ']', ""});
  };
  std::int64_t n = first;
  for (const tlk::literal_text& l : literals) {
    if (!l.male_text.empty()) {
      r.tra += util::format("@%-4lld = ", static_cast<long long>(n)) + tra_literal(l.male_text);
      std::string ref = "@";
      ref += std::to_string(n);
      replace_text(l.male_text, ref);
      sound(l.male_sound);
    }
    // A female text equal to the male one needs no entry or pass of its own: the passes for the
    // male text already cover it.
    if (!l.female_text.empty() && l.female_text != l.male_text) {
      r.tra += ' ';
      r.tra += tra_literal(l.female_text);
      replace_text(l.female_text, "");
      sound(l.female_sound);
    }
    r.tra += "\n";
    ++n;
  }
  r.source = apply_passes(source, passes);
  return r;
}

std::string forceify_text(std::string source, const std::vector<tlk::literal_text>& literals,
                          load::game& g) {
  std::vector<text_pass> passes;
  for (const tlk::literal_text& l : literals) {
    if (l.male_text.empty()) continue;
    std::optional<int> found;
    try {
      // A missing string arrives as not_found and leaves found empty; other exceptions end the
      // conversion.
      found = tlk::find_existing_string(l, g.dialog, load::female_table(g), load::text_index_of(g));
    } catch (const not_found&) {
    }
    for (char delimiter : {'~', '"'}) {
      if (!found) {
        util::log_and_print(
            *g.run, "WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n",
            l.male_text.c_str());
        continue;
      }
      // For string number 12, ~Hi~ becomes !12 ~Hi~, and the quoted form is treated alike.
      passes.push_back({delimiter, l.male_text, delimiter, util::format("!%d ", *found), true});
    }
  }
  return apply_passes(source, passes);
}

std::vector<source_grammar> convertible_grammars() {
  return {
      {"D", "parsing .D files",
       [](syntax::source& src, const tra::resolver& r) {
         // Counter and options are made anew for each parse, so labels do not carry over between
         // files. The options hold a pointer to the counter, which must live until parse_d
         // returns.
         dgram::label_counter labels;
         dgram::parse_options options;
         options.labels = &labels;
         options.resolver = r;
         dgram::parse_d(src, options);
       }},
      {"TP2", "parsing .TP2 files",
       [](syntax::source& src, const tra::resolver& r) { tp::parse_tp2(src, r); }},
  };
}

void traify_file(orvan::run& r, const std::string& input, const std::string& output,
                 std::int64_t first, const std::vector<source_grammar>& grammars) {
  try {
    std::vector<tlk::literal_text> literals = literals_of(r, input, "--traify", grammars);
    // Formed before any output is opened, so an output name without an extension fails with
    // nothing written.
    std::string tra_name = tra_name_for(output);
    traified t = traify_text(util::load_file(r, input), literals, first);
    // The TRA file goes first, so that the strings are stored before the source that held them is
    // replaced, which matters when output and input are the same file.
    write_whole(r, tra_name, t.tra);
    write_whole(r, output, t.source);
  } catch (const std::exception& e) {
    util::report_and_rethrow(r, "problem tra-ifying file [" + input + "]", e);
  }
}

void forceify_file(load::game& g, const std::string& input, const std::string& output,
                   const std::vector<source_grammar>& grammars) {
  orvan::run& r = *g.run;
  try {
    std::vector<tlk::literal_text> literals = literals_of(r, input, "--forceify", grammars);
    // The file is loaded as text here because the parse above yields just the literals, not the
    // source around them.
    std::string source = forceify_text(util::load_file(r, input), literals, g);
    write_whole(r, output, source);
  } catch (const std::exception& e) {
    util::report_and_rethrow(r, "problem force-ifying file [" + input + "]", e);
  }
}

}  // namespace orvan::driver
