#include "sched/search.h"

#include <QString>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/store_files.h"
#include "store/notes.h"
#include "store/record_codec.h"
#include "store/store_ops.h"
#include "store/visible_description.h"

namespace varnola {

int contains(std::string_view text, std::string_view pattern) {
    const size_t at = text.find(pattern);
    return at == std::string_view::npos ? -1 : int(at);
}

namespace {

// Writes the simple case folding of UTF-8 `text` into `out`. ASCII text, what nearly every
// description is, is folded byte by byte (its folding is A-Z to a-z); any other goes
// through the full Unicode folding.
void fold_into(std::string_view text, std::string& out) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; })) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return;
    }
    const QByteArray f =
        QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded().toUtf8();
    out.assign(f.constData(), size_t(f.size()));
}

}  // namespace

int contains_ignoring_case(std::string_view text, std::string_view pattern) {
    std::string t, p;
    fold_into(text, t);
    fold_into(pattern, p);
    return contains(t, p);
}

std::vector<SearchMatch> find_matches(const ActivityContext& ctx, const SearchSettings& settings,
                                      SearchReport* report) {
    RecordStore& s = ctx.store ? *ctx.store : *current_instance();
    const CalendarDb db{s, ctx.calendar_dir};
    // The pattern is folded once; each text is folded as it is compared.
    const bool fold = settings.options & kSearchIgnoreCase;
    std::string pattern = settings.text;
    if (fold) fold_into(settings.text, pattern);
    std::string folded;  // reused for every text compared
    auto found = [&](const std::string& text) {
        if (!fold) return contains(text, pattern) >= 0;
        fold_into(text, folded);
        return contains(folded, pattern) >= 0;
    };

    // Own copies only: the user's pass leaves out what the user assigned to others, which
    // their Resources' own passes bring (or not, when they are not selected).
    ActivityContext scan_ctx = ctx;
    scan_ctx.show_assigned = false;
    const bool notes_wanted = settings.options & kSearchNotes;

    std::vector<SearchMatch> out;
    std::map<uint32_t, bool> note_found;  // note id: holds the text
    // Each pass takes the copies its Resource holds, so that every copy, and every occurrence
    // of it, is met once: a Resource is scanned once however often it is selected.
    auto each = [&](uint32_t resource) {
        return [&, resource](const TaskRecord& r) {
            if (r.resource != resource) return 1;
            // Another user's private text is neither shown nor searched.
            if (description_hidden(r, ctx.user)) return 1;
            int where = 0;
            if ((settings.options & kSearchDescriptions) && found(r.description)) {
                where = kFoundInDescription;
            } else if (notes_wanted && r.note != 0) {
                // The occurrences of a repeating Activity share one note: read and match once.
                auto known = note_found.find(r.note);
                if (known == note_found.end()) {
                    bool failed = false;
                    std::optional<std::string> note = read_note(db, r.note, &failed);
                    if (failed && report) ++report->unreadable_notes;
                    known = note_found.emplace(r.note, note && found(*note)).first;
                }
                if (known->second) where = kFoundInNote;
            }
            if (where != 0)
                out.push_back({r.serial, r.description, r.start_date, r.start_time, where});
            return 1;
        };
    };
    std::set<uint32_t> scanned = {ctx.user};
    scan_activities(scan_ctx, ctx.user, settings.kinds, settings.from, settings.to, each(ctx.user));
    for (uint32_t id : ctx.selected_resources)
        if (scanned.insert(id).second)
            scan_activities(scan_ctx, id, settings.kinds, settings.from, settings.to, each(id));

    std::stable_sort(out.begin(), out.end(), [](const SearchMatch& a, const SearchMatch& b) {
        const uint32_t da = rec::date_number(a.start_date), db_ = rec::date_number(b.start_date);
        if (da != db_) return da < db_;
        return rec::time_number(a.start_time) < rec::time_number(b.start_time);
    });
    return out;
}

}  // namespace varnola
