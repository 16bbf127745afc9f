// The few pieces that the system-independent part of the platform layer asks of each
// system's own (posix/, win32/). Not for use outside the platform layer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace orvan::platform::sys {

// Creates a new file exclusively (private to the owner) and opens it for binary writing;
// nullptr with the reason in *reason when it cannot, and *exists set when a file of that name
// is already there.
std::FILE* create_exclusive(const std::string& path, std::string* reason, bool* exists);
// Unmaps a view made by map_read.
void unmap(const char* data, std::size_t size) noexcept;
// Closes a descriptor of an in_file.
void close_descriptor(int fd) noexcept;
// The system's text for the C library's error number.
std::string reason_of_errno(int err);

}  // namespace orvan::platform::sys
