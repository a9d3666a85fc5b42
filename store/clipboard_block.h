#pragma once
// ClipboardBlock: an Activity on the clipboard, format "VELMO_TASKREC".
//
//   off        len      field
//     0        215      the TaskRecord, description plain
//   215        131      the source calendar's object folder: calendar directory + "\obj\"
//                       (or + "\OBJ\CB\" once the slate was moved to the clipboard folder),
//                       NUL-terminated; empty when there is none
//   346          2      1 when the Activity was cut, 0 when copied
//   348          2      n, the number of Resources in the Activity's group
//   350     16 × n      each Resource's login name, NUL-terminated in 16 bytes
//   350+16n  len + 1    the note text and its NUL (only the NUL when there is no note)
//
// The block's size is 351 + 16 n + the note's length. Any program can put bytes on the
// clipboard, so a block is checked before anything in it is used.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_codec.h"
#include "store/task_record.h"

namespace varnola {

inline constexpr char kClipboardFormatName[] = "VELMO_TASKREC";

struct ClipboardBlock {
    static constexpr size_t kOffsetTask = 0;
    static constexpr size_t kOffsetObjectDir = 215;
    static constexpr size_t kObjectDirSize = 131;
    static constexpr size_t kOffsetCut = 346;
    static constexpr size_t kOffsetCount = 348;
    static constexpr size_t kOffsetNames = 350;
    static constexpr size_t kNameSize = 16;
    // The size of a block without names and with an empty note (its NUL alone).
    static constexpr size_t kMinSize = 351;

    TaskRecord task;
    // The source calendar's directory, empty when the block carries no object folder; and
    // whether the folder is the calendar's clipboard folder OBJ/CB rather than OBJ.
    std::string calendar_dir;
    bool in_clipboard_folder = false;
    bool cut = false;
    std::vector<std::string> login_names;  // each at most 15 bytes when written
    std::string note_text;                 // empty when the Activity has no note

    // The object folder on disk ("<dir>/OBJ" or "<dir>/OBJ/CB"), empty when none.
    std::string object_dir() const;

    friend bool operator==(const ClipboardBlock&, const ClipboardBlock&) = default;
};

static_assert(TaskRecord::kSize == ClipboardBlock::kOffsetObjectDir);
static_assert(ClipboardBlock::kOffsetObjectDir + ClipboardBlock::kObjectDirSize ==
              ClipboardBlock::kOffsetCut);

// The block's bytes. A calendar directory too long for the field is carried as empty (a
// paste then takes the Activity without its slate). Empty when there are more than 65535
// names, which the count cannot hold.
std::vector<uint8_t> encode_clipboard_block(const ClipboardBlock& block);

// Tells whether a directory is a valid calendar (all its record files present).
using IsCalendarDir = std::function<bool(const std::string& dir)>;

// Decodes a block taken from the clipboard. Refused (ok false, `out` untouched) when the
// block is shorter than its count of names says or its note has no terminator. The object
// folder is accepted only when it is the OBJ or OBJ/CB folder of an absolute directory
// without "." or ".." parts for which `is_calendar` answers true; otherwise calendar_dir is
// left empty and kFaultBadObjectDir reported.
DecodeResult decode_clipboard_block(std::span<const uint8_t> bytes, ClipboardBlock& out,
                                    const IsCalendarDir& is_calendar);
// The same, with a calendar being a directory that holds all fourteen record files.
DecodeResult decode_clipboard_block(std::span<const uint8_t> bytes, ClipboardBlock& out);

}  // namespace varnola
