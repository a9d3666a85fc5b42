#include "store/activity_clipboard.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include "dates/caldate.h"
#include "store/calendar_files.h"
#include "store/resources.h"
#include "store/slate_file.h"
#include "store/store_ops.h"

namespace varnola {
namespace {

CalendarDb db_of(const ActivityContext& ctx) {
    return CalendarDb{ctx.store ? *ctx.store : *current_instance(), ctx.calendar_dir};
}

}  // namespace

std::optional<ClipboardBlock> make_activity_block(const ActivityContext& ctx, uint32_t serial,
                                                  bool cut) {
    ActivityDraft d;
    if (!read_activity(ctx, serial, d, true)) return std::nullopt;
    ClipboardBlock b;
    CalendarDb db = db_of(ctx);
    for (uint32_t id : group_resources(ctx, d.record)) {
        std::string login;
        login_name_of(db, id, login);
        b.login_names.push_back(login);
    }
    b.task = std::move(d.record);
    b.note_text = std::move(d.note_text);
    b.calendar_dir = ctx.calendar_dir;
    b.cut = cut;
    return b;
}

std::vector<uint8_t> copy_activity(const ActivityContext& ctx, uint32_t serial) {
    std::optional<ClipboardBlock> b = make_activity_block(ctx, serial, false);
    return b ? encode_clipboard_block(*b) : std::vector<uint8_t>();
}

std::vector<uint8_t> cut_activity(const ActivityContext& ctx, uint32_t serial) {
    std::optional<ClipboardBlock> b = make_activity_block(ctx, serial, true);
    if (!b || b->task.resource != ctx.user || b->task.assigner != ctx.user) return {};
    // The slate lives on with the clipboard's copy when this was the last copy naming it.
    ActivityContext moving = ctx;
    bool moved = false;
    std::string moved_name;
    moving.discard_slate = [&](const std::string& name) {
        moved_name = move_slate_to_clipboard_folder(ctx.calendar_dir, name);
        moved = !moved_name.empty();
    };
    if (delete_activity(moving, serial, false) != kDeleted) return {};
    if (moved) {
        b->in_clipboard_folder = true;
        b->task.object_file = moved_name;
    }
    return encode_clipboard_block(*b);
}

bool paste_activity(const ActivityContext& ctx, std::span<const uint8_t> bytes, CalDate day,
                    const CopySlate& copy_slate) {
    ClipboardBlock b;
    const DecodeResult decoded = decode_clipboard_block(bytes, b);
    // A block naming an object folder that is no calendar's was not made by a copy or cut
    // of ours: it is refused whole rather than pasted without its slate.
    if (!decoded || (decoded.faults & kFaultBadObjectDir)) return false;
    if (!is_valid_date(day) || !is_valid_date(b.task.start_date) ||
        !is_valid_date(b.task.stop_date))
        return false;
    CalendarDb db = db_of(ctx);
    std::vector<uint32_t> ids;
    if (!b.calendar_dir.empty() && same_directory(b.calendar_dir, ctx.calendar_dir)) {
        // Resources and the setup user have empty login names: only ids tell them apart.
        ids = group_resources(ctx, b.task);
        ids.push_back(b.task.resource);
    } else {
        for (uint32_t user : list_users(db)) {
            std::string login;
            if (!login_name_of(db, user, login) || login.empty()) continue;
            if (std::find(b.login_names.begin(), b.login_names.end(), login) != b.login_names.end())
                ids.push_back(user);
        }
        if (ids.empty()) ids.push_back(ctx.user);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    TaskRecord& t = b.task;
    JulianDay shift = julian_day(day) - julian_day(t.start_date);
    t.start_date = day;
    t.stop_date = date_plus_days(t.stop_date, shift);
    if (!is_valid_date(t.stop_date)) return false;
    // The source's slate stays the source's: a shared name would go with either Activity.
    if (b.calendar_dir.empty() || t.object_file.empty())
        t.object_file.clear();
    else if (copy_slate)
        t.object_file = copy_slate(b);
    else
        t.object_file =
            varnola::copy_slate(b.calendar_dir, b.in_clipboard_folder, t.object_file,
                                ctx.calendar_dir);
    ActivityDraft draft{t, b.note_text};
    return add_activity(ctx, draft, ids);
}

}  // namespace varnola
