// Records of the files the installer keeps for itself (the record of a backup set, the
// installation journal): a keyword, then fields each after one blank, then a line end. A
// number is written in decimal; a text as its length, ":" and its bytes, so that any byte
// (a blank or a line end too) can be in it. A record cut short, as a program that was
// killed while adding it leaves it, does not read back.
//
//   std::string rec = "copy";
//   util::append_number(rec, 15);
//   util::append_text(rec, "override/X.ITM");
//   rec += '\n';                                  // "copy 15 14:override/X.ITM\n"
//   util::record_reader in{rec};
//   in.keyword();  in.number();  in.text();  in.end();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::util {

void append_number(std::string& out, std::int64_t n);
void append_text(std::string& out, std::string_view text);

// Reads records one after the other. Each function reads one part of the current record, or
// gives nullopt (false) when the text there is not that part: the record is damaged or cut
// short, and the reader stops there.
struct record_reader {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  // The keyword that starts a record.
  std::optional<std::string_view> keyword();
  std::optional<std::int64_t> number();
  std::optional<std::string_view> field_text();
  // The line end of the record.
  bool end();
};

// The 64-bit FNV-1a hash of the bytes, as 16 hexadecimal digits.
std::string hash_text(std::string_view bytes);

}  // namespace orvan::util
