// The value of every text in D, TP2 and TRA files: a strref (#N), a literal text
// (~text~ [SOUND] with an optional female text), or a translation reference (@N).
#pragma once

#include <cstdint>
#include <variant>

#include "game/tlk.hpp"

namespace orvan::dlg {

struct Strref {
  std::int64_t n = 0;
  bool operator==(const Strref&) const = default;
};
struct Literal {
  tlk::literal_text text;
  bool operator==(const Literal&) const = default;
};
struct TraRef {
  std::int64_t n = 0;
  bool operator==(const TraRef&) const = default;
};

using text_ref = std::variant<Strref, Literal, TraRef>;

}  // namespace orvan::dlg
