/*
 * Encodes a described game into KEY, BIFF, TLK and loose files and writes them into a directory.
 * lay_out first gives each archived resource its place in an archive and the key locator that
 * points to it, and the encoders turn those lists into bytes. write_game produces the archives
 * before the key, since the key records their lengths. Its files go out through emit, which calls
 * the game's edit hook and notes the relative path.
 */
#include "sample_game/sample_game.hpp"

#include <zlib.h>

#include <map>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/files.hpp"
#include "game/key.hpp"
#include "platform/platform.hpp"

namespace orvan::sample {

namespace {

// Called only for resources that get a key entry, so a resource in the override directory may have
// an extension without a known type.
int known_type(const std::string& ext) {
  if (auto type = key::find_type(ext)) return *type;
  throw failure("sample game: unknown resource extension [" + ext + "]");
}

using util::put_fixed_string;
using util::put_int;
using util::put_short;

// An explicit disk_path wins. Otherwise the stored name is converted, so "CD1:data\x.bif" becomes
// "CD1/data/x.bif"; the key keeps the stored name either way.
std::string default_disk_path(const archive& a) {
  if (!a.disk_path.empty()) return a.disk_path;
  std::string p = a.stored_name;
  for (char& c : p)
    if (c == '\\' || c == ':') c = '/';
  return p;
}

// The contents of one archive: its file and tileset entries in the order of the
// resources, with the position each resource got.
struct archive_contents {
  std::vector<biff_file> files;
  std::vector<biff_tileset> tilesets;
};

struct layout {
  std::map<std::string, std::size_t> archive_of;  // stored name -> index in game.archives
  std::vector<archive_contents> contents;
  std::vector<key_resource> key_entries;
};

std::size_t archive_index(const layout& l, const std::string& stored_name) {
  auto it = l.archive_of.find(stored_name);
  if (it == l.archive_of.end())
    throw failure("sample game: no archive [" + stored_name + "] is described");
  return it->second;
}

// Locators are assigned in step with the lists each archive collects, so encode_biff must write
// those lists in the same order. A listed_only resource gets a key entry with the indices it gives
// but no contents in the archive; an in_override one gets neither.
layout lay_out(const game_desc& game) {
  layout l;
  for (std::size_t i = 0; i < game.archives.size(); ++i)
    if (!l.archive_of.emplace(game.archives[i].stored_name, i).second)
      throw failure("sample game: archive [" + game.archives[i].stored_name +
                    "] is described twice");
  l.contents.resize(game.archives.size());
  for (const auto& r : game.resources) {
    if (const auto* a = std::get_if<in_archive>(&r.where)) {
      std::size_t b = archive_index(l, a->archive);
      int type = known_type(r.ext);
      auto& c = l.contents[b];
      if (r.tile_size) {
        std::uint32_t size = *r.tile_size;
        // The zero test must come first, as a remainder by 0 is undefined. A tileset without bytes
        // passes and has 0 tiles.
        if (size == 0 || r.bytes.size() % size != 0)
          throw failure("sample game: tileset " + r.name + " is not a whole number of tiles");
        c.tilesets.push_back({static_cast<std::uint32_t>(r.bytes.size() / size), size, r.bytes});
        // The size is taken after the push, so tilesets count from 1, while files count from 0 and
        // carry a tileset index of 0.
        l.key_entries.push_back(
            {r.name, type,
             make_locator(static_cast<int>(b), 0, static_cast<int>(c.tilesets.size()))});
      } else {
        c.files.push_back({r.bytes, type});
        l.key_entries.push_back(
            {r.name, type,
             make_locator(static_cast<int>(b), static_cast<int>(c.files.size() - 1), 0)});
      }
    } else if (const auto* k = std::get_if<listed_only>(&r.where)) {
      std::size_t b = archive_index(l, k->archive);
      l.key_entries.push_back({r.name, known_type(r.ext),
                               make_locator(static_cast<int>(b), k->file_index, k->tileset_index)});
    }
  }
  return l;
}

// Writes one file through the edit hook; returns the size written.
std::size_t emit(const game_desc& game, const std::string& dir, const std::string& rel,
                 std::string bytes, std::vector<std::string>& written) {
  // The hook runs before the write and the size is taken after it, so the key records the length
  // that was written.
  if (game.edit) game.edit(rel, bytes);
  write_file(dir + "/" + rel, bytes);
  written.push_back(rel);
  return bytes.size();
}

}  // namespace

// ---- encoders ----

std::uint32_t make_locator(int biff_index, int file_index, int tileset_index) {
  // The archive index starts at bit 20, the tileset index takes bits 14 to 19 and the file index
  // bits 0 to 13: file 5 of archive 2 is 0x200005, tileset 3 of archive 1 is 0x10C000. Indices
  // stay distinct up to 16383 for files and 63 for tilesets.
  return (static_cast<std::uint32_t>(biff_index) << 20) |
         ((static_cast<std::uint32_t>(tileset_index) & 0x3F) << 14) |
         (static_cast<std::uint32_t>(file_index) & 0x3FFF);
}

std::string encode_key(const std::vector<key_biff>& biffs,
                       const std::vector<key_resource>& resources) {
  std::size_t names_size = 0;
  for (const auto& b : biffs) names_size += b.stored_name.size() + 1;
  // Offsets are worked out before the tables are written: a single archive stored as
  // "data\Sam.bif", 13 bytes with its terminator, puts the names at 24 + 12 = 36 and the resource
  // table at 49.
  std::size_t biff_table = 24;
  std::size_t names = biff_table + 12 * biffs.size();
  std::size_t resource_table = names + names_size;
  std::string k = "KEY V1  ";
  put_int(k, static_cast<std::int64_t>(biffs.size()));
  put_int(k, static_cast<std::int64_t>(resources.size()));
  put_int(k, static_cast<std::int64_t>(biff_table));
  put_int(k, static_cast<std::int64_t>(resource_table));
  std::size_t name_at = names;
  for (const auto& b : biffs) {
    put_int(k, b.length);
    put_int(k, static_cast<std::int64_t>(name_at));
    put_short(k, static_cast<std::int64_t>(b.stored_name.size() + 1));
    put_short(k, b.locations);
    name_at += b.stored_name.size() + 1;
  }
  for (const auto& b : biffs) {
    k += b.stored_name;
    k += '\0';
  }
  for (const auto& r : resources) {
    put_fixed_string(k, r.name, 8);
    put_short(k, r.type);
    put_int(k, r.locator);
  }
  return k;
}

std::string encode_biff(const std::vector<biff_file>& files,
                        const std::vector<biff_tileset>& tilesets) {
  // The data follows both tables: 2 files and 1 tileset put it at 20 + 32 + 20 = 72. The running
  // offset carries on from the files into the tilesets, so the bytes must be appended in that
  // order too.
  std::size_t data = 20 + 16 * files.size() + 20 * tilesets.size();
  std::string b = "BIFFV1  ";
  put_int(b, static_cast<std::int64_t>(files.size()));
  put_int(b, static_cast<std::int64_t>(tilesets.size()));
  put_int(b, 20);
  std::size_t at = data;
  for (std::size_t i = 0; i < files.size(); ++i) {
    put_int(b, static_cast<std::int64_t>(i));
    put_int(b, static_cast<std::int64_t>(at));
    put_int(b, static_cast<std::int64_t>(files[i].bytes.size()));
    put_int(b, files[i].type);
    at += files[i].bytes.size();
  }
  for (std::size_t j = 0; j < tilesets.size(); ++j) {
    put_int(b, static_cast<std::int64_t>((j + 1) << 14));
    put_int(b, static_cast<std::int64_t>(at));
    put_int(b, tilesets[j].tile_count);
    put_int(b, tilesets[j].tile_size);
    put_int(b, 0x3EB);
    at += tilesets[j].bytes.size();
  }
  for (const auto& f : files) b += f.bytes;
  for (const auto& t : tilesets) b += t.bytes;
  return b;
}

std::string compress_biff(std::string_view plain, std::size_t block_size) {
  // With a block size of 0 the loop below would never advance.
  if (block_size == 0) throw failure("sample game: a compressed block must hold some bytes");
  std::string c = "BIFCV1.0";
  put_int(c, static_cast<std::int64_t>(plain.size()));
  // Each block is stored with its plain and its packed length: 20000 bytes in blocks of 8192 give
  // 8192, 8192 and 3616. Empty input gives the header alone.
  for (std::size_t at = 0; at < plain.size(); at += block_size) {
    std::string_view block = plain.substr(at, block_size);
    // compressBound gives the most room the output can need; compress2 then sets length to the
    // real size, and the buffer is cut to it.
    uLongf length = compressBound(static_cast<uLong>(block.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(block.data()), static_cast<uLong>(block.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
      throw failure("sample game: compress2 failed");
    out.resize(length);
    put_int(c, static_cast<std::int64_t>(block.size()));
    put_int(c, static_cast<std::int64_t>(out.size()));
    c += out;
  }
  return c;
}

std::string encode_tlk(const tlk::tlk_table& entries, const tlk_layout& layout) {
  std::size_t data = 18 + 26 * entries.size() + layout.gap;
  std::vector<std::size_t> offsets(entries.size());
  std::string texts;
  // Offsets count from the start of the texts, so the gap does not affect them. The entries stay
  // in strref order even when the texts are reversed: "AB" and "CDE" then get offsets 3 and 0.
  auto place = [&](std::size_t i) {
    offsets[i] = texts.size();
    texts += entries[i].text;
  };
  if (layout.reverse_texts)
    for (std::size_t i = entries.size(); i-- > 0;) place(i);
  else
    for (std::size_t i = 0; i < entries.size(); ++i) place(i);
  std::string t = "TLK V1  ";
  put_short(t, layout.language);
  put_int(t, static_cast<std::int64_t>(entries.size()));
  put_int(t, static_cast<std::int64_t>(data));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    put_short(t, e.flags);
    put_fixed_string(t, e.sound, 8);
    put_int(t, e.volume);
    put_int(t, e.pitch);
    put_int(t, static_cast<std::int64_t>(offsets[i]));
    put_int(t, static_cast<std::int64_t>(e.text.size()));
  }
  t.append(layout.gap, '\0');
  t += texts;
  return t;
}

tlk::tlk_entry text(std::string text, std::string sound) {
  tlk::tlk_entry e;
  e.text = std::move(text);
  e.sound = std::move(sound);
  return e;
}

// ---- the game ----

std::string archive_bytes(const game_desc& game, const std::string& stored_name) {
  // The whole game is laid out to get one archive, so a bad resource in another archive throws
  // here too. The result is neither compressed nor passed through the edit hook.
  layout l = lay_out(game);
  const auto& c = l.contents[archive_index(l, stored_name)];
  return encode_biff(c.files, c.tilesets);
}

std::vector<std::string> write_game(const game_desc& game, const std::string& dir) {
  make_directories(dir);
  std::vector<std::string> written;
  // Done before the first file is written, so a description that cannot be laid out leaves only
  // the directory behind.
  layout l = lay_out(game);

  std::vector<key_biff> biffs;
  for (std::size_t i = 0; i < game.archives.size(); ++i) {
    const archive& a = game.archives[i];
    std::string plain = encode_biff(l.contents[i].files, l.contents[i].tilesets);
    std::string bytes = a.compressed ? compress_biff(plain, a.block_size) : std::move(plain);
    // An archive with on_disk off gets no file, but the key still lists it with its encoded
    // length.
    std::size_t size = bytes.size();
    if (a.on_disk) size = emit(game, dir, default_disk_path(a), std::move(bytes), written);
    biffs.push_back({a.stored_name, static_cast<std::uint32_t>(size), a.locations});
  }
  if (game.write_key) emit(game, dir, game.key_name, encode_key(biffs, l.key_entries), written);

  if (game.make_override_dir) make_directories(dir + "/" + game.override_dir);
  for (const auto& r : game.resources)
    if (std::holds_alternative<in_override>(r.where))
      emit(game, dir, game.override_dir + "/" + r.name + "." + r.ext, r.bytes, written);

  if (game.write_dialog)
    emit(game, dir, game.dialog_name, encode_tlk(game.dialog, game.tlk_format), written);
  if (game.dialogf)
    emit(game, dir, game.dialogf_name, encode_tlk(*game.dialogf, game.tlk_format), written);

  for (const auto& f : game.raw_files) emit(game, dir, f.path, f.bytes, written);
  return written;
}

// ---- files ----

void make_directories(const std::string& path) {
  std::string p = platform::native(path);
  // Starting at 1 keeps a leading slash from giving an empty prefix. "a/b/c" yields "a", "a/b" and
  // "a/b/c" in turn, so each parent exists before its child.
  for (std::size_t at = 1; at <= p.size(); ++at) {
    if (at < p.size() && p[at] != '/') continue;
    std::string prefix = p.substr(0, at);
    if (!util::is_directory(platform::disk(), prefix)) {
      if (auto err = platform::make_directory(prefix))
        throw failure("sample game: cannot create [" + prefix + "]: " + *err);
    }
  }
}

void write_file(const std::string& path, std::string_view bytes) {
  std::string p = platform::native(path);
  auto slash = p.find_last_of('/');
  // A file directly under the root has its slash at 0 and needs no directory made.
  if (slash != std::string::npos && slash > 0) make_directories(p.substr(0, slash));
  platform::out_file f = platform::open_write(p, true);
  platform::write(f, bytes);
  platform::close(f);
}

std::string read_file(const std::string& path) {
  platform::in_file f = platform::open_read(path);
  // The buffer takes its size from the open handle, so the read from offset 0 covers the whole
  // file.
  std::string bytes(static_cast<std::size_t>(platform::handle_size(f)), '\0');
  util::read_exactly(f, 0, bytes.data(), bytes.size(), path);
  return bytes;
}

}  // namespace orvan::sample
