// Deciphering of the games' enciphered text resources (IDS and 2DA tables): the bytes
// FF FF, then the plain bytes combined by exclusive-or with a fixed 64-byte key.
#pragma once

#include <string>
#include <string_view>

namespace orvan::xor_cipher {

// More than 2 bytes, the first two 0xFF 0xFF.
bool is_enciphered(std::string_view bytes);
// The plain bytes (length - 2 of them).
std::string decipher(std::string_view bytes);
// The inverse, for writing test fixtures: FF FF and the enciphered bytes.
std::string encipher(std::string_view plain);

}  // namespace orvan::xor_cipher
