/*
 * Turns the bytes of one stored record into readable lines. describe_record picks a decoder by
 * data file number, the decoder's values are gathered as name and value lines in a Fields, and the
 * size and raw hex follow whether or not decoding worked. The field functions share one contract:
 * they return false when the bytes do not decode, and hand back fault bits through `faults`, which
 * can be set on success too. Text taken from a record has to pass through quoted_text before it
 * reaches Fields, which copies values unescaped.
 */
#include "tools/record_dump.h"

#include <cstdio>
#include <vector>

#include "platform/store_files.h"
#include "store/calendar_record.h"
#include "store/checkout_registry.h"
#include "store/done_record.h"
#include "store/note_record.h"
#include "store/removal_undo.h"
#include "store/resource_record.h"
#include "store/task_record.h"
#include "store/user_config_record.h"

namespace varnola {
namespace {

// `f` must hold exactly one conversion that takes an unsigned. A result beyond 31 characters would
// be cut; the longest format used here, 0x%08x, gives 10.
std::string fmt(const char* f, unsigned a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

std::string id(uint32_t v) { return fmt("0x%08x", v); }
std::string num(uint32_t v) { return std::to_string(v); }

// Prints the parts without padding or a range check, so a damaged date shows as stored and an
// all-zero one as 0.0.0.
std::string date(CalDate d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

std::string time(ClockTime t) {
    char buf[16];
    // Values out of range are printed as they are: hour 25 gives 25:00:00.
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.seconds});
    return buf;
}

std::string hex_inline(std::span<const uint8_t> b) {
    std::string s;
    for (uint8_t c : b) s += fmt("%02x", c);
    return s;
}

// Names the set bits in table order, separated by commas. A bit without a row in the table adds
// nothing, so a new fault needs a row here to be named.
std::string fault_names(uint32_t faults) {
    struct Name {
        uint32_t bit;
        const char* text;
    };
    static const Name names[] = {
        {kFaultLength, "wrong length for the layout"},
        {kFaultUnterminatedText, "a text field without its NUL"},
        {kFaultBadKind, "unknown kind"},
        {kFaultBadName, "a file name that is not a bare name"},
        {kFaultCountTooLarge, "a count larger than the record"},
        {kFaultBadObjectDir, "a foreign object folder"},
        {kFaultTrailingBytes, "bytes after the last field"},
    };
    std::string s;
    for (const Name& n : names)
        if (faults & n.bit) s += (s.empty() ? "" : ", ") + std::string(n.text);
    return s;
}

// Lines of "  name          value".
struct Fields {
    std::string out;
    // Two blanks and a name padded to 14 put the value at column 16. A name of 14 characters would
    // touch its value, and one beyond 21 would be cut by the 24-byte buffer.
    void add(const char* name, const std::string& value) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "  %-14s", name);
        out += buf;
        out += value;
        out += '\n';
    }
};

std::string kind_text(uint8_t kind) {
    std::string s = fmt("0x%02x", kind);
    switch (kind & ~TaskRecord::kKindDone) {
        case TaskRecord::kKindToDo:
            s += " ToDo";
            break;
        case TaskRecord::kKindSchedule:
            s += " Schedule";
            break;
        case TaskRecord::kKindEvent:
            s += " Event";
            break;
        default:
            s += " unknown";
            break;
    }
    if (kind & TaskRecord::kKindDone) s += ", done";
    return s;
}

std::string task_flags(uint8_t flags) {
    // The hex comes first so that bits without a name below can still be seen.
    std::string s = fmt("0x%02x", flags);
    static const std::pair<uint8_t, const char*> names[] = {
        {TaskRecord::kFlagRepeats, "repeats"},
        {TaskRecord::kFlagAlarm, "alarm"},
        {TaskRecord::kFlagNoConflictCheck, "no conflict check"},
        {TaskRecord::kFlagPrivate, "private"},
        {TaskRecord::kFlagAssignerNotResource, "assigned by another"},
    };
    for (auto& [bit, name] : names)
        if (flags & bit) s += std::string(" ") + name;
    return s;
}

std::string priority_text(uint16_t p) {
    // Only the low byte is tried as a character: 0x0041 gives "A (0x0041)", while 0x0102 gives
    // just "0x0102" because 0x02 is not printable ASCII.
    const unsigned c = p & 0xff;
    return c >= 0x20 && c < 0x7f
               ? std::string(1, static_cast<char>(c)) + " (" + fmt("0x%04x", p) + ")"
               : fmt("0x%04x", p);
}

// The leading fields a task and a done record share.
template <class R>
void activity_fields(const R& r, Fields& f) {
    // Members are bound by name at compile time, so both record types must keep these names, and a
    // field added here must exist in both.
    f.add("serial", num(r.serial));
    f.add("resource", id(r.resource));
    f.add("group", id(r.group));
    f.add("assigner", id(r.assigner));
    f.add("kind", kind_text(r.kind));
    f.add("description", quoted_text(r.description));
    f.add("start", date(r.start_date) + " " + time(r.start_time));
    f.add("stop", date(r.stop_date) + " " + time(r.stop_time));
    f.add("priority", priority_text(r.priority));
}

bool task_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    TaskRecord r;
    DecodeResult d = decode_task(b, r);
    // Copied before the test, so the caller learns the reason for a failure and also any faults
    // left in a record that did decode.
    faults = d.faults;
    if (!d) return false;
    activity_fields(r, f);
    // Without the mask, an Event marked done would fall into the other alarm form below.
    const bool event = (r.kind & ~TaskRecord::kKindDone) == TaskRecord::kKindEvent;
    // An Event's alarm is a clock time plus a number of days before; for the other kinds it is a
    // lead and its unit, both printed as plain numbers.
    f.add("alarm", event
                       ? "at " + time(r.alarm_time()) + ", " + num(r.alarm_unit) + " day(s) before"
                       : num(r.alarm_lead()) + ", unit " + num(r.alarm_unit));
    // A done task shows its completion moment, any other its tune; the line's name tells which was
    // read.
    if (r.is_done())
        f.add("done", date(r.done_date()) + " " + time(r.done_time()));
    else
        f.add("tune", quoted_text(r.tune()));
    f.add("object file", quoted_text(r.object_file));
    f.add("note", id(r.note));
    f.add("mark", num(r.mark));
    f.add("flags", task_flags(r.flags));
    f.add("repeat", "kind " + num(r.repeat_kind) + ", parameter " + num(r.repeat_param) + ", " +
                        date(r.repeat_first) + " to " + date(r.repeat_last));
    f.add("created", date(r.created_on) + " " + time(r.created_at));
    return true;
}

bool done_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    DoneRecord r;
    DecodeResult d = decode_done(b, r);
    faults = d.faults;
    if (!d) return false;
    activity_fields(r, f);
    f.add("done", date(r.done_date) + " " + time(r.done_time));
    f.add("mark", num(r.mark));
    return true;
}

bool resource_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    ResourceRecord r;
    DecodeResult d = decode_resource(b, r);
    faults = d.faults;
    if (!d) return false;
    // The type bits sit in the top byte of the id: 0x01000005 gives type 0x01. The User bit is
    // tested first, so an id carrying both bits is shown as User.
    const uint32_t type = r.id >> 24;
    f.add("id", id(r.id) + (type & ResourceRecord::kTypeUser       ? " User"
                            : type & ResourceRecord::kTypeResource ? " Resource"
                                                                   : " (no type)"));
    f.add("login name", quoted_text(r.login_name));
    f.add("description", quoted_text(r.description));
    bool empty = true;
    // Stays true only while the bytes seen are zero; a single nonzero byte makes the line read
    // "digest set".
    for (uint8_t c : r.password) empty = empty && c == 0;
    // The digest is not shown as a field: it is in the hex below for whoever needs it.
    f.add("password", empty ? "none" : "digest set");
    f.add("value 142", num(r.value142));
    f.add("owner", id(r.owner));
    return true;
}

std::string list5(const std::array<uint16_t, 5>& a) {
    std::string s;
    for (uint16_t v : a) s += (s.empty() ? "" : ", ") + num(v);
    return s;
}

bool config_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    // This data file holds two layouts, told apart by the id at offset 2. Reading its four bytes
    // needs at least 6 bytes (2 + 4); anything shorter goes to the user layout, whose decoder then
    // judges it.
    if (b.size() >= 6 && rec::get_u32(b, 2) == CalendarRecord::kCalendarRecordId) {
        CalendarRecord r;
        DecodeResult d = decode_calendar_record(b, r);
        faults = d.faults;
        if (!d) return false;
        f.add("id", id(r.id) + " calendar record");
        f.add("name", quoted_text(r.name));
        f.add("created", date(r.created_on) + " " + time(r.created_at));
        f.add("value 250", num(r.value250));
        // The check-out lines are added only for a calendar record that is_transaction() accepts;
        // for others they are left out, not shown as zeros.
        if (r.is_transaction()) {
            std::string hex;
            for (uint8_t c : r.checkout_id) hex += fmt("%02x", c);
            f.add("check-out id", hex);
            f.add("checked out", date(r.checkout_on) + " " + time(r.checkout_at));
            f.add("by user", id(r.checkout_user));
        }
        return true;
    }
    UserConfigRecord r;
    DecodeResult d = decode_user_config(b, r);
    faults = d.faults;
    if (!d) return false;
    f.add("user", id(r.id));
    std::string colours;
    // Six digits are a minimum: a colour with a nonzero top byte prints eight or seven, so nothing
    // is lost.
    for (uint32_t c : r.colours) colours += (colours.empty() ? "" : ", ") + fmt("0x%06x", c);
    f.add("colours", colours);
    f.add("value 22", num(r.value22));
    f.add("value 24", num(r.value24));
    f.add("list columns", list5(r.list_columns));
    f.add("day list cols", list5(r.day_list_columns));
    f.add("day view cols", list5(r.day_view_columns));
    f.add("working week", fmt("0x%02x", r.working_week));
    f.add("value 57", num(r.value57));
    f.add("priority", priority_text(r.default_priority));
    f.add("type filter", fmt("0x%02x", r.type_filter));
    f.add("working hours", time(r.work_from) + " to " + time(r.work_to));
    f.add("dialogs", fmt("0x%04x", r.dialog_defaults));
    f.add("display", fmt("0x%04x", r.display_flags));
    return true;
}

bool note_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    NoteRecord r;
    DecodeResult d = decode_note(b, r);
    faults = d.faults;
    if (!d) return false;
    // The id has the same hex form as the note line of a task, so a search for one finds the
    // other.
    f.add("note id", id(r.id));
    f.add("owner serial", num(r.owner_serial));
    f.add("text", quoted_text(r.text));
    return true;
}

// The status and mail files have no layout of their own beyond their keys.
bool key_fields(int file, std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    // Only the index definitions are used from this; nothing is opened. A file without indexes
    // yields no lines and still counts as decoded.
    const FileDef def = calendar_file_def(file, "");
    for (const IndexDef& ix : def.indexes) {
        const size_t off = ix.segment.offset, len = ix.segment.length;
        // Must come before subspan, which is undefined when the range runs past the end. A key at
        // offset 4 with length 4 needs 8 bytes. Keys already added stay in the output when a later
        // one does not fit.
        if (off + len > b.size()) {
            faults |= kFaultLength;
            return false;
        }
        // The temporary name lives until add returns, and add copies it.
        f.add(("key " + std::to_string(ix.number)).c_str(), hex_inline(b.subspan(off, len)));
    }
    return true;
}

}  // namespace

std::string quoted_text(std::string_view text) {
    std::string s = "\"";
    size_t i = 0;
    // Each turn either keeps a whole multi-byte sequence or handles a single byte, so `i` moves
    // forward every time and the loop ends.
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A whole, well-formed UTF-8 sequence above ASCII is kept as it is.
        size_t len = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 1;
        // The length test guards the reads in the loop: a lone 0xc3 at the end of the text asks
        // for 2 bytes, has 1, and comes out as \xc3.
        bool whole = len > 1 && i + len <= text.size();
        for (size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (whole) {
            // C1 controls (U+0080..U+009F) act on terminals like ESC sequences.
            const bool c1 = c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
            // A C1 control falls through to the byte escapes: U+0085, stored as c2 85, becomes
            // \xc2\x85 over two turns, while U+00A0 (c2 a0) is kept.
            if (!c1) {
                s.append(text.substr(i, len));
                i += len;
                continue;
            }
        }
        // The backslash is escaped too, so a stored backslash followed by n prints as \\n and
        // cannot be confused with a line feed, printed as \n.
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            s += fmt("\\x%02x", c);
        } else {
            s += static_cast<char>(c);
        }
        // Steps one byte even after a broken sequence, so the next byte is judged afresh: e2 41
        // prints as \xe2A.
        ++i;
    }
    return s + "\"";
}

std::string hex_lines(std::span<const uint8_t> bytes) {
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The first byte gets the indent without a line break, byte 32 starts the second line, and
        // the rest are set off by a blank. Empty input gives a lone newline.
        s += i % 32 == 0 ? (i ? "\n  " : "  ") : " ";
        s += fmt("%02x", bytes[i]);
    }
    return s + "\n";
}

bool checkout_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    CheckoutEntry e;
    DecodeResult d = decode_checkout_entry(b, e);
    faults = d.faults;
    if (!d) return false;
    // Both tables are indexed by the stored value, so their order must follow the enums.
    static constexpr const char* kStates[] = {"?", "checking out", "out", "released"};
    static constexpr const char* kMerges[] = {"never", "pending", "done"};
    std::string hex;
    for (uint8_t c : e.id) hex += fmt("%02x", c);
    f.add("entry", num(e.number));
    f.add("check-out id", hex);
    f.add("user", id(e.user));
    f.add("checked out", date(e.checkout_on) + " " + time(e.checkout_at));
    // The bounds keep an unknown stored value from indexing past the tables; state 4 prints as
    // "?". A new enum value needs a table entry and a higher bound.
    f.add("state", uint8_t(e.state) <= 3 ? kStates[uint8_t(e.state)] : "?");
    f.add("merge", uint8_t(e.merge) <= 2 ? kMerges[uint8_t(e.merge)] : "?");
    // Without a merge there is no moment to show, so the line is left out.
    if (e.merge != MergeState::Never)
        f.add("merged", date(e.merged_on) + " " + time(e.merged_at));
    f.add("directory", quoted_text(e.directory));
    f.add("host", quoted_text(e.host));
    // Names are quoted, so a comma inside one does not look like the separator between resources.
    std::string res;
    for (const CheckoutResource& r : e.resources)
        res += (res.empty() ? "" : ", ") + id(r.id) + " " + quoted_text(r.name);
    f.add("resources", res);
    // The local number appears only where it differs: remote 12 with local 7 prints "12 here 7",
    // with local 12 just "12".
    for (const CheckoutGroup& g : e.groups)
        f.add(g.origin == GroupOrigin::Added ? "group added" : "group copied",
              num(g.remote_group) + (g.local_group != g.remote_group
                                         ? " here " + num(g.local_group)
                                         : std::string()));
    // A local group of 0 marks an add: "12 (add)", as against "12 to 7".
    for (const PendingWrite& p : e.pending)
        f.add("pending", num(p.remote_group) + (p.local_group ? " to " + num(p.local_group)
                                                              : std::string(" (add)")));
    return true;
}

// One removed Activity: its ids (in a pack, its task record holds them: only whether its note
// was kept), then its records as stored, each decoded.
void removed_fields(const UndoEntry& e, Fields& f) {
    if (e.in_pack) {
        f.add("kept note", num(e.note));
    } else {
        f.add("serial", num(e.serial));
        f.add("group", num(e.group));
        f.add("note", num(e.note));
    }
    // Nested records are decoded into a Fields of their own and appended on success. One that does
    // not decode adds no lines, and its faults stay here, so it does not fail the whole entry.
    Fields task;
    uint32_t task_faults = 0;
    if (task_fields(e.task, task, task_faults)) f.out += task.out;
    // Empty bytes mean the entry carries no note record; the done record below is handled alike.
    if (!e.note_bytes.empty()) {
        Fields note;
        uint32_t note_faults = 0;
        if (note_fields(e.note_bytes, note, note_faults)) f.out += note.out;
    }
    if (!e.done_bytes.empty()) {
        Fields done;
        uint32_t done_faults = 0;
        f.add("done record", "written by the clean-up");
        if (done_fields(e.done_bytes, done, done_faults)) f.out += done.out;
    }
}

bool undo_fields(std::span<const uint8_t> b, Fields& f, uint32_t& faults) {
    UndoEntry e;
    // decode_undo_entry reports only success or failure, so this stays 0 and a refused entry is
    // described as "no layout".
    faults = 0;
    if (!decode_undo_entry(b, e, true)) return false;
    static constexpr const char* kKinds[] = {"?", "range delete", "archive", "purge", "clean-up"};
    f.add("entry", num(e.number));
    f.add("user", id(e.user));
    if (e.type == kUndoHead) {
        // A kind above 4 is mapped to slot 0 and prints as "?".
        f.add("head", kKinds[uint8_t(e.kind) <= 4 ? uint8_t(e.kind) : 0]);
        // Read from the raw bytes at offsets 24 and 28, not from the decoded entry, so a change to
        // the head's layout has to be carried over here. It must stay after the successful decode.
        f.add("calendar made", date(rec::get_date(b, 24)) + " " + time(rec::get_time(b, 28)));
        f.add("removed", date(e.on) + " " + time(e.at));
        f.add("count", num(e.count));
        f.add("highest group", num(e.highest_group));
        f.add("highest note", num(e.highest_note));
        f.add("packs", e.packed_layout ? num(e.packs) : std::string("none (one record each)"));
        return true;
    }
    if (e.type == kUndoPack) {
        f.add("pack of", num(e.count));
        f.add("max serial", num(e.serial));
        // The activities are numbered from 1, which marks where the lines of each begin within the
        // pack.
        for (size_t i = 0; i < e.packed.size(); ++i) {
            f.add("activity", num(uint32_t(i + 1)) + " of the pack");
            removed_fields(e.packed[i], f);
        }
        return true;
    }
    // Any type other than head or pack is taken as one removed Activity held directly in the
    // entry.
    removed_fields(e, f);
    return true;
}

std::string describe_record(int file, std::span<const uint8_t> bytes) {
    Fields f;
    uint32_t faults = 0;
    bool ok = false;
    switch (file) {
        case kResFile:
            ok = resource_fields(bytes, f, faults);
            break;
        case kTasksFile:
            ok = task_fields(bytes, f, faults);
            break;
        case kDoneFile:
            ok = done_fields(bytes, f, faults);
            break;
        case kConfigFile:
            ok = config_fields(bytes, f, faults);
            break;
        case kNoteFile:
            ok = note_fields(bytes, f, faults);
            break;
        case kCheckoutFile:
            ok = checkout_fields(bytes, f, faults);
            break;
        case kUndoFile:
            ok = undo_fields(bytes, f, faults);
            break;
        default:
            // Files without a case of their own get only their index keys shown.
            ok = key_fields(file, bytes, f, faults);
            break;
    }
    // Lines gathered before a failure are kept, such as the keys that still fitted.
    std::string s = f.out;
    // Three outcomes are told apart: failed with named faults, failed without any ("no layout"),
    // and decoded but with faults worth a line.
    if (!ok)
        s += "  not decoded: " + (faults ? fault_names(faults) : std::string("no layout")) + "\n";
    else if (faults)
        s += "  faults        " + fault_names(faults) + "\n";
    // The blanks are counted by hand to match the value column that Fields::add sets.
    s += "  bytes         " + std::to_string(bytes.size()) + "\n";
    return s + hex_lines(bytes);
}

}  // namespace varnola
