/*
 * Reads and replaces whole files through the file system it is handed; only read_exactly works on
 * an open handle instead. Loading examines the kind and size first, reads only then, and compares
 * the byte count with the size seen before. Replacing goes through a temporary neighbour, so the
 * target changes only at the rename. The small queries turn a failed examination into a plain
 * default, while loading and writing throw a failure naming the file.
 */
#include "common/files.hpp"

#include "common/failure.hpp"
#include "common/output.hpp"
#include "common/run.hpp"
#include "common/text.hpp"

namespace orvan::util {

// A result of 0 can mean an empty file or one that could not be examined; callers that must tell
// them apart need the status itself.
std::int64_t file_size(const platform::file_system& fs, const std::string& name) {
  auto st = fs.status(name, nullptr);
  return st ? st->size : 0;
}

bool is_directory(const platform::file_system& fs, const std::string& name) {
  auto st = fs.status(name, nullptr);
  return st && st->kind == platform::file_kind::directory;
}

std::vector<std::string> directory_entries(const platform::file_system& fs,
                                           const std::string& dir) {
  auto names = fs.list(dir, nullptr);
  if (!names) return {};
  return std::vector<std::string>(names->rbegin(), names->rend());
}

void read_exactly(const platform::in_file& f, std::int64_t offset, char* buf, std::size_t size,
                  const std::string& name) {
  std::size_t done = 0;
  // One read may return fewer bytes than asked, so the loop continues at offset + done; a read of
  // 0 bytes before size is reached means the data ended early.
  while (done < size) {
    std::size_t got =
        platform::read_at(f, offset + static_cast<std::int64_t>(done), buf + done, size - done);
    if (got == 0)
      throw failure(format("read %zu of %zu bytes from [%s]", done, size, name.c_str()));
    done += got;
  }
}

std::string load_file(run& r, const std::string& name, std::int64_t max_size) {
  const platform::file_system& fs = *r.files;
  try {
    return stats::time(r, "loading files", [&]() -> std::string {
      std::string reason;
      auto st = fs.status(name, &reason);
      if (!st) throw failure("cannot examine [" + name + "]: " + reason);
      if (st->kind == platform::file_kind::directory)
        throw failure("[" + name + "] is a directory");
      // A FIFO, a device or a socket could block the run or never end.
      if (st->kind != platform::file_kind::regular)
        throw failure(name + " is a not a regular file");
      std::int64_t size = st->size;
      if (size == 0) log_and_print(r, "WARNING: [%s] is a 0 byte file\n", name.c_str());
      if (size < 0) {
        log_and_print(r, "ERROR: [%s] has reported size %lld\n", name.c_str(),
                      static_cast<long long>(size));
        throw failure("error loading " + name);
      }
      if (size > max_size) {
        log_and_print(r, "ERROR: [%s] has size %lld: TOO BIG FOR ORVAN (max %lld)\n", name.c_str(),
                      static_cast<long long>(size), static_cast<long long>(max_size));
        throw failure("error loading " + name);
      }
      std::string buf = fs.read(name);
      // The file may have grown or shrunk since it was examined; a differing count fails instead
      // of passing on contents that were not checked.
      if (static_cast<std::int64_t>(buf.size()) != size)
        throw failure(format("read %zu of %lld bytes from [%s]", buf.size(),
                             static_cast<long long>(size), name.c_str()));
      log_only(r, "[%s] loaded, %zu bytes\n", name.c_str(), buf.size());
      return buf;
    });
  } catch (...) {
    // The original exception goes on unchanged, not as a reported_failure, so report_and_rethrow
    // further out still prints its own line.
    log_and_print(r, "ERROR: error loading [%s]\n", name.c_str());
    throw;
  }
}

void write_file_atomically(const platform::file_system& fs, const std::string& name,
                           std::string_view bytes) {
  // A device or a pipe is written in place: nothing may be renamed over it.
  if (auto st = fs.status(name, nullptr); st && st->kind == platform::file_kind::other) {
    try {
      fs.write(name, bytes);
    } catch (const std::exception& e) {
      throw failure("cannot write [" + name + "]: " + e.what());
    }
    return;
  }
  std::string temp;
  try {
    // Kept apart from the next try because no temporary file exists to remove if this fails.
    temp = fs.temporary_beside(name);
  } catch (const std::exception& e) {
    throw failure("cannot write [" + name + "]: " + e.what());
  }
  try {
    fs.write(temp, bytes);
    // rename returns its reason instead of throwing; the throw here lands in the handler below,
    // which removes the temporary file and puts "cannot write" before the message.
    if (auto why = fs.rename(temp, name)) throw failure("cannot replace [" + name + "]: " + *why);
  } catch (const std::exception& e) {
    fs.remove(temp);
    throw failure("cannot write [" + name + "]: " + e.what());
  }
}

}  // namespace orvan::util
