#pragma once
// Work-slate files and object files in a calendar's OBJ and OBJ/CB folders.
//
// Slate file: a 32-bit length L, then L bytes of the slate block:
//   off  len      field
//     0    2      number of objects N
//     2    2      reserved, 0
//     4  132      the slate file's own name, NUL-terminated
//   136  148 × N  object entries
// L = 136 + 148 N. Object entry:
//     0    1      flags: 0x04 the selected object
//     1    1      reserved
//     2  132      object file name, NUL-terminated
//   134    2      window while open (no meaning on disk, written 0)
//   136    8      window rectangle in the slate's client area: left, top, right, bottom (i16)
//   144    4      size of the object data as last read (0 when the read fell short)
// Object file: a 32-bit length M, then M bytes: a NUL-terminated tag ("CLILIB:EMBEDDED" or
// "CLILIB:LINKED") and the object's stream.
//
// Slates live in a shared folder that anyone with write access may tamper with: every name
// read from a slate or the clipboard must be a bare file name, is opened only relative to its
// folder's descriptor without following links, and only regular files are read or removed.
// No length read from a file decides an allocation before it is checked against the file.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace varnola {

inline constexpr char kTagEmbedded[] = "CLILIB:EMBEDDED";
inline constexpr char kTagLinked[] = "CLILIB:LINKED";

struct SlateEntry {
    static constexpr uint8_t kSelected = 0x04;
    uint8_t flags = 0;
    std::string object_file;  // empty or not bare: never opened
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t size = 0;
    friend bool operator==(const SlateEntry&, const SlateEntry&) = default;
};

struct SlateBlock {
    static constexpr size_t kHeaderSize = 136;
    static constexpr size_t kEntrySize = 148;
    static constexpr size_t kNameSize = 132;
    std::string own_name;
    std::vector<SlateEntry> entries;
    friend bool operator==(const SlateBlock&, const SlateBlock&) = default;
};

// The file's bytes: L and the block. An empty slate gives 140 bytes.
std::vector<uint8_t> encode_slate_file(const SlateBlock& block);
// Decodes a slate file. False when the file is shorter than 4 + L, or L is not 136 + 148 N.
// A name field without NUL, or not a bare file name, decodes as an empty name.
bool decode_slate_file(std::span<const uint8_t> bytes, SlateBlock& out);

// An object file's bytes for a tag and a stream.
std::vector<uint8_t> encode_object_file(const std::string& tag, std::span<const uint8_t> stream);
// Splits an object file: false when the file is shorter than 4 + M or the tag has no NUL
// within M. The stream is what follows the tag's NUL, up to M.
bool decode_object_file(std::span<const uint8_t> bytes, std::string& tag,
                        std::vector<uint8_t>& stream);
// The same without copying: `stream` points into `bytes`.
bool split_object_file(std::span<const uint8_t> bytes, std::string& tag,
                       std::span<const uint8_t>& stream);
// An object file's header for a tag: the 32-bit length (to be set by finish_object_file),
// the tag and its NUL. The stream is appended after it.
std::vector<uint8_t> begin_object_file(const std::string& tag);
// Sets the length of a file begun with begin_object_file; false when it is 4 GiB or more.
bool finish_object_file(std::vector<uint8_t>& file);

// The OBJ folder (or OBJ/CB) of a calendar, reached from the calendar directory without
// following a link on the way, held open by descriptor.
class ObjFolder {
  public:
    // clipboard_folder: OBJ/CB instead of OBJ. create: make missing folders (0775: the
    // calendar is shared).
    ObjFolder(const std::string& calendar_dir, bool clipboard_folder, bool create = false,
              FileIO& io = system_file_io());
    ~ObjFolder();
    ObjFolder(const ObjFolder&) = delete;
    ObjFolder& operator=(const ObjFolder&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The errno that kept the folder from opening (0 when open).
    int error() const { return error_; }

    // Reads a whole regular file of the folder, at most `max` bytes (more is -EFBIG).
    // 0 or -errno: -ELOOP for a link, -EINVAL for a bad name or for anything but a regular
    // file (a FIFO is never waited on).
    int read(const std::string& name, std::vector<uint8_t>& out,
             size_t max = size_t(1) << 32) const;
    // Writes a file of the folder whole: beside it under a temporary name, synced, renamed
    // over it, the folder synced (unless the caller syncs it once after several writes). On
    // failure the old file stays and no temporary is left.
    int write(const std::string& name, std::span<const uint8_t> data,
              bool sync_folder = true) const;
    // Flushes the folder itself, so that the renames into it survive a power loss.
    int sync() const;
    // Creates a new empty file with a fresh name of at most 8 characters; 0 or -errno.
    int create_unique(std::string& name) const;
    // Removes a regular file (never a link's target, never a folder); 0 or -errno.
    int remove(const std::string& name) const;
    // Whether the folder holds a regular file of this name.
    bool has_regular(const std::string& name) const;
    // The names of the regular files in the folder.
    std::vector<std::string> regular_files() const;

  private:
    FileIO& io_;
    int fd_ = -1;
    int error_ = 0;
};

// Reads and decodes a slate file of the folder; false when missing, short or not a slate.
bool read_slate(const ObjFolder& folder, const std::string& name, SlateBlock& out);
// Writes the slate (its own name set to `name`) atomically; 0 or -errno.
int write_slate(const ObjFolder& folder, const std::string& name, const SlateBlock& block);

// Makes a new empty slate in the calendar's OBJ folder and returns its name, "" on failure
// (*error gets -errno).
std::string create_empty_slate(const std::string& calendar_dir, int* error = nullptr);

// Removes a slate and every object file it names from OBJ (or OBJ/CB). A slate that cannot
// be read is removed alone. True when the slate file is gone.
bool delete_slate(const std::string& calendar_dir, const std::string& name,
                  bool clipboard_folder = false);

// Copies a slate and its object files from a calendar's OBJ (or OBJ/CB) into the OBJ folder
// of `to_calendar` under new names; the sources stay. Returns the new slate's name, "" when
// the source slate cannot be read or nothing could be written (then nothing is left behind).
// An object file that cannot be read keeps its entry with size 0 and a fresh empty file.
std::string copy_slate(const std::string& from_calendar, bool from_clipboard_folder,
                       const std::string& name, const std::string& to_calendar);

// Moves a slate and its objects from OBJ into OBJ/CB (copied under new names, then the OBJ
// files removed), for an Activity deleted while a copy of it is on the clipboard. Returns the
// new name in OBJ/CB, "" on failure (the OBJ files then stay). The new files are this run's.
std::string move_slate_to_clipboard_folder(const std::string& calendar_dir,
                                           const std::string& name);

// Removes the OBJ/CB files this run made in the calendar, except `keep_slate` and the object
// files it names (the slate of the Activity on the clipboard at exit; "" for none). Files of
// other runs, possibly of another copy of the program that is still running, stay.
void delete_run_clipboard_files(const std::string& calendar_dir, const std::string& keep_slate);

// How the program discards a slate that no stored record names any more (its last copy was
// deleted). The program's own discarder keeps a slate whose Activity is on the clipboard;
// unset (nullptr), delete_slate.
using SlateDiscarder =
    std::function<void(const std::string& calendar_dir, const std::string& name)>;
void set_slate_discarder(SlateDiscarder discarder);
void discard_slate(const std::string& calendar_dir, const std::string& name);

}  // namespace varnola
