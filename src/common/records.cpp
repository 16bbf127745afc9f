/*
 * Writes and reads the fields of line records. The append functions put a blank before each field,
 * and the reader expects that blank where the previous part ended. Each reading step moves pos
 * only when it succeeds, so steps must be called in the order the fields were written.
 */
#include "common/records.hpp"

#include "common/text.hpp"

namespace orvan::util {

void append_number(std::string& out, std::int64_t n) {
  out += ' ';
  append_int(out, n);
}

void append_text(std::string& out, std::string_view text) {
  out += ' ';
  append_int(out, static_cast<std::int64_t>(text.size()));
  out += ':';
  out.append(text);
}

std::optional<std::string_view> record_reader::keyword() {
  std::size_t end = text.find_first_of(" \n", pos);
  if (end == std::string_view::npos || end == pos) return std::nullopt;
  std::string_view word = text.substr(pos, end - pos);
  pos = end;
  return word;
}

std::optional<std::int64_t> record_reader::number() {
  if (pos >= text.size() || text[pos] != ' ') return std::nullopt;
  std::size_t start = pos + 1;
  std::size_t end = text.find_first_of(" \n", start);
  // The number must be followed by a blank or line end; otherwise "15", left from a cut "1500",
  // would read as a whole number.
  if (end == std::string_view::npos) return std::nullopt;
  std::optional<std::int64_t> n = parse_integer(text.substr(start, end - start));
  if (!n) return std::nullopt;
  pos = end;
  return n;
}

std::optional<std::string_view> record_reader::field_text() {
  if (pos >= text.size() || text[pos] != ' ') return std::nullopt;
  std::size_t colon = text.find(':', pos + 1);
  // Allows 1 to 11 digits, so the sum below cannot overflow 64 bits. For " 14:" the colon is 3
  // past pos.
  if (colon == std::string_view::npos || colon == pos + 1 || colon - pos > 12) return std::nullopt;
  std::uint64_t length = 0;
  for (std::size_t i = pos + 1; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (length > text.size() - colon - 1) return std::nullopt;
  std::string_view bytes = text.substr(colon + 1, static_cast<std::size_t>(length));
  pos = colon + 1 + static_cast<std::size_t>(length);
  return bytes;
}

bool record_reader::end() {
  if (pos >= text.size() || text[pos] != '\n') return false;
  ++pos;
  return true;
}

std::string hash_text(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (char c : bytes) {
    // Without the cast, a negative char would sign-extend and alter the upper bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return format("%016llx", static_cast<unsigned long long>(h));
}

}  // namespace orvan::util
