#include "aids/automate.hpp"

#include <exception>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "common/output.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "game/effects.hpp"
#include "game/tlk.hpp"
#include "platform/file_system.hpp"

namespace orvan::aids {

namespace {

// Area region records: 196 bytes each, the text reference 100 bytes in.
constexpr std::int64_t region_size = 196;
constexpr std::int64_t region_text_field = 100;

struct area_layout {
  const char* signature;
  std::size_t count_field;  // unsigned 16-bit number of regions
  std::size_t table_field;  // 32-bit offset of the first region
};
constexpr area_layout area_layouts[] = {
    {"AREAV1.0", 0x5A, 0x5C},
    {"AREAV9.1", 0x6A, 0x6C},
};

// A text as the installer reads it back: between tildes, or between double quotes when it
// holds a tilde (and no double quote), since installer texts have no escape sequences.
std::string quoted(std::string_view text) {
  char delim = text.find('~') != std::string_view::npos && text.find('"') == std::string_view::npos
                   ? '"'
                   : '~';
  std::string q(1, delim);
  q += text;
  q += delim;
  return q;
}

// The string of an entry with its sound name in brackets, when it has one.
std::string say_text(const tlk::tlk_entry& e) {
  std::string t = quoted(e.text);
  if (!e.sound.empty()) t += " [" + e.sound + "]";
  return t;
}

struct emitter {
  const load::game& g;
  std::string_view contents;
  std::int64_t min;
  platform::out_file& out;

  // A SAY line for the strref at pos when it is one of the author's own strings: above the
  // minimum and an entry of the loaded DIALOG.TLK.
  void emit(std::int64_t pos, const std::string& location) {
    if (pos < 0)
      throw failure(
          util::format("string reference at negative offset %lld", static_cast<long long>(pos)));
    std::int32_t ref = util::read_int(contents, static_cast<std::size_t>(pos));
    auto count = static_cast<std::int64_t>(g.dialog.size());
    if (!(ref > min && ref > 0 && ref < count)) return;
    auto index = static_cast<std::size_t>(ref);
    std::string male = say_text(g.dialog[index]);
    // A female table too short for the strref contributes no text (the male one then
    // stands for both), rather than an invalid-reference form the installer cannot read.
    std::string female;
    if (g.dialogf && index < g.dialogf->size()) female = say_text((*g.dialogf)[index]);
    // Joined rather than formatted, so that a text's bytes reach the channel unchanged.
    platform::write(out, "  SAY " + location + " " + male + " " + female + "\n");
  }
  void emit_hex(std::int64_t pos) {
    emit(pos, util::format("0x%llx", static_cast<long long>(pos)));
  }
};

void automate_names(emitter& e, std::string_view ext) {
  e.emit(0x08, "NAME1");
  e.emit(0x0C, "NAME2");
  if (ext == "CRE") return;
  e.emit(0x50, "UNIDENTIFIED_DESC");
  if (ext == "ITM") e.emit(0x54, "DESC");
  for (const load::effect_record& r : load::read_itm_spl_effects(*e.g.run, e.contents))
    if (r.opcode == load::display_string_opcode) e.emit_hex(r.offset + 4);
}

void automate_area(emitter& e) {
  std::string sig(e.contents.substr(0, 8));
  for (const area_layout& layout : area_layouts) {
    if (sig != layout.signature) continue;
    int count = util::read_short(e.contents, layout.count_field);
    std::int64_t table = util::read_int(e.contents, layout.table_field);
    for (int i = 0; i < count; ++i) e.emit_hex(table + region_size * i + region_text_field);
    return;
  }
  platform::write(e.out, util::format("  // %s files not supported\n", sig.c_str()));
}

}  // namespace

void automate_contents(const load::game& g, std::string_view ext, std::string_view contents,
                       std::int64_t min, platform::out_file& out) {
  emitter e{g, contents, min, out};
  if (ext == "ARE")
    automate_area(e);
  else
    automate_names(e, ext);
}

void automate_file(const load::game& g, const std::string& path, std::string_view entry,
                   std::int64_t min, platform::out_file& out) {
  orvan::run& r = *g.run;
  std::string ext = util::upper(util::split_extension(entry).second);
  if (ext != "ARE" && ext != "CRE" && ext != "ITM" && ext != "SPL") {
    util::log_and_print(r, "Not automating [%s]\n", path.c_str());
    return;
  }
  std::string from = quoted(path);
  std::string to = quoted("override/" + std::string(entry));
  platform::write(out, util::format("\nCOPY %-30s %-30s\n", from.c_str(), to.c_str()));
  try {
    automate_contents(g, ext, util::load_file(r, path), min, out);
  } catch (const std::exception& ex) {
    platform::flush(out);
    util::log_and_print(r, "Error automating [%s] : %s\n", path.c_str(), describe(ex).c_str());
  }
  platform::flush(out);
}

void automate_directory(const load::game& g, const std::string& dir, std::int64_t min,
                        platform::out_file& out) {
  const platform::file_system& fs = *g.run->files;
  std::string reason;
  auto st = fs.status(dir, &reason);
  if (!st) throw failure("cannot examine [" + dir + "]: " + reason);
  if (st->kind == platform::file_kind::regular) return;
  auto entries = fs.list(dir, &reason);
  if (!entries) throw failure("cannot read directory [" + dir + "]: " + reason);
  for (const std::string& entry : *entries) {
    std::string path = dir + "/" + entry;
    auto est = fs.status(path, nullptr);
    if (!est || est->kind != platform::file_kind::regular || est->size <= 0) continue;
    automate_file(g, path, entry, min, out);
  }
}

void automate(const load::game& g, const std::vector<std::string>& directories, std::int64_t min,
              platform::out_file& out) {
  for (const std::string& dir : directories) automate_directory(g, dir, min, out);
}

}  // namespace orvan::aids
