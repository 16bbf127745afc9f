/*
 * Holds a fixed set of 2DA tables as string literals and hands them out either one at a time by
 * name or all together as resources. Both ways pass the literal through with_crlf on each call, so
 * they give identical bytes for the same table. The literals are constant and callers receive
 * their own copies, so a test may alter what it gets without affecting another.
 */
#include "sample_game/tables.hpp"

#include <array>
#include <utility>

#include "common/failure.hpp"

namespace orvan::sample {

namespace {

// Written with "\n"; turned into CR LF when used.
constexpr std::array<std::pair<const char*, const char*>, 12> tables = {{
    {"KITLIST",
     "2DA V1.0\n"
     "*\n"
     "        ROWNAME      LOWER   MIXED   HELP    ABILITIES  PROFICIENCY UNUSABLE   CLASS\n"
     "0       ****         0       0       0       ****       ****        0x00000000 0\n"
     "1       BERSERKER    10      11      12      CLABFI02   52          0x00004000 2\n"
     "2       WIZARDSLAYER 13      14      15      CLABFI03   53          0x00004000 2\n"
     "3       KENSAI       16      17      18      CLABFI04   54          0x00004000 2\n"},
    {"WEAPPROF",
     "2DA V1.0\n"
     "0\n"
     "                  ID   NAME_REF DESC_REF FIGHTER RANGER BERSERKER\n"
     "STRENGTH          0    0        0        0       0      0\n"
     "LARGE_SWORD       89   8668     9372     2       2      2\n"
     "SMALL_SWORD       90   8733     9373     2       2      2\n"
     "BOW               91   8734     9374     2       2      0\n"
     "SPIKED            92   8735     9375     2       2      2\n"},
    {"25STWEAP",
     "2DA V1.0\n"
     "****\n"
     "                 FIGHTER RANGER BERSERKER\n"
     "LARGE_SWORD      1       1      1\n"
     "SMALL_SWORD      1       1      1\n"},
    {"SONGLIST",
     "2DA V1.0\n"
     "****\n"
     "      RESOURCE\n"
     "0     No_music   ****\n"
     "1     Battle1    BAT1.mus\n"
     "2     Tavern     TAV1.mus\n"},
    {"CLASWEAP",
     "2DA V1.0\n"
     "1\n"
     "             LARGE_SWORD SMALL_SWORD BOW SPIKED\n"
     "MAGE         0           0           0   0\n"
     "FIGHTER      1           1           1   1\n"
     "BERSERKER    1           1           0   1\n"},
    {"ABCLASRQ",
     "2DA V1.0\n"
     "0\n"
     "             MIN_STR MIN_DEX MIN_CON MIN_INT MIN_WIS MIN_CHR\n"
     "FIGHTER      9       0       0       0       0       0\n"
     "BERSERKER    15      0       15      0       0       0\n"},
    {"ABCLSMOD",
     "2DA V1.0\n"
     "0\n"
     "             STR DEX CON INT WIS CHR\n"
     "FIGHTER      0   0   0   0   0   0\n"
     "BERSERKER    0   0   0   0   0   0\n"},
    {"ABDCDSRQ",
     "2DA V1.0\n"
     "0\n"
     "             MIN_STR MIN_DEX MIN_CON MIN_INT MIN_WIS MIN_CHR\n"
     "FIGHTER      15      0       0       0       0       0\n"
     "BERSERKER    15      0       15      0       0       0\n"},
    {"ABDCSCRQ",
     "2DA V1.0\n"
     "0\n"
     "             MIN_STR MIN_DEX MIN_CON MIN_INT MIN_WIS MIN_CHR\n"
     "FIGHTER      17      0       0       0       0       0\n"
     "BERSERKER    17      0       17      0       0       0\n"},
    {"ALIGNMNT",
     "2DA V1.0\n"
     "0\n"
     "             LG LN LE NG TN NE CG CN CE\n"
     "FIGHTER      1  1  1  1  1  1  1  1  1\n"
     "BERSERKER    0  0  0  1  1  1  1  1  1\n"},
    {"DUALCLAS",
     "2DA V1.0\n"
     "0\n"
     "             FIGHTER CLERIC MAGE THIEF DRUID RANGER\n"
     "FIGHTER      0       1      1    1     1     0\n"
     "BERSERKER    0       0      0    0     0     0\n"},
    {"LUABBR",
     "2DA V1.0\n"
     "*\n"
     "             CODE\n"
     "FIGHTER      Fi\n"
     "BERSERKER    Fb\n"},
}};

// Puts a CR before each LF and copies the rest unchanged, so "0\n" of two characters comes out as
// three. The literals must keep to a bare "\n": a CR already present would be doubled. Reading
// stops at the first NUL, which suits string literals, and an empty text gives an empty string.
std::string with_crlf(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

}  // namespace

// Searches the array from the front and converts only the table that matches. The comparison is
// exact, so "KITLIST" is found while "kitlist" or "KITLIST.2DA" is not.
std::string kit_table_text(const std::string& name) {
  for (const auto& [n, text] : tables)
    if (name == n) return with_crlf(text);
  // An unknown name throws instead of returning an empty text, so a misspelt name in a test shows
  // up at once and is not taken for an empty table.
  throw failure("sample game: no kit table " + name);
}

// Returns the resources in the order of the array, each with its own copy of the placement. With
// in_archive, the archive it names must be among those of the game description the resources are
// added to.
std::vector<resource> kit_tables(const placement& where) {
  std::vector<resource> r;
  // The empty last member leaves tile_size unset, so in an archive the table is stored as a file
  // entry and not as a tileset.
  for (const auto& [n, text] : tables) r.push_back({n, "2DA", with_crlf(text), where, {}});
  return r;
}

}  // namespace orvan::sample
