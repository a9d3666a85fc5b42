#include "sched/alarm_engine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "dates/repeat.h"
#include "platform/store_files.h"
#include "store/record_codec.h"
#include "store/store_ops.h"
#include "store/task_span.h"

namespace varnola {

namespace {

constexpr CalDate kLastScanDate{31, 12, 9999};
constexpr int64_t kMinutesPerDay = 1440;

// The Schedule lead in minutes, or -1 for a unit that gives no alarm.
int64_t schedule_lead(const TaskRecord& rec) {
    int64_t per = 0;
    switch (rec.alarm_unit) {
        case 1:
            per = 1;
            break;
        case 2:
            per = 60;
            break;
        case 3:
            per = kMinutesPerDay;
            break;
        default:
            return -1;
    }
    return int64_t(rec.alarm_lead()) * per;
}

bool is_alarm_kind(uint8_t kind) {
    return kind == TaskRecord::kKindSchedule || kind == TaskRecord::kKindEvent;
}

AlarmMoment at_minute(CalDate d, int minute_of_day) {
    return AlarmMoment{d,
                       ClockTime{0, uint8_t(minute_of_day % 60), uint8_t(minute_of_day / 60), 0}};
}

// The start dates whose occurrences can ring within [from, to]: the alarm lies before the
// start by the lead (Schedule) or by whole days (Event). False when none can.
bool start_window(const TaskRecord& rec, const AlarmMoment& from, const AlarmMoment& to,
                  CalDate& first, CalDate& last) {
    if (rec.kind == TaskRecord::kKindSchedule) {
        const int64_t lead = schedule_lead(rec);
        if (lead < 0) return false;
        // Whole days on both ends: the occurrences are expanded by date.
        CalDate d1 = from.date, d2 = to.date;
        ClockTime t1{0, 0, 0, 0}, t2{0, 59, 23, 0};
        if (!add_minutes(d1, t1, int32_t(lead)) || !add_minutes(d2, t2, int32_t(lead))) {
            // The far end leaves the representable years: scan up to the last date.
            if (!is_valid_date(d1)) return false;
            d2 = kLastScanDate;
        }
        first = d1;
        last = d2;
        return true;
    }
    if (rec.kind == TaskRecord::kKindEvent) {
        first = date_plus_days(from.date, rec.alarm_unit);
        last = date_plus_days(to.date, rec.alarm_unit);
        if (!is_valid_date(first)) return false;
        if (!is_valid_date(last)) last = kLastScanDate;
        return true;
    }
    return false;
}

// Calls f(occurrence, moment) for each occurrence of rec whose alarm lies in [from, to], in
// date order, until f returns true.
template <class F>
void for_each_alarm(const TaskRecord& rec, const AlarmMoment& from, const AlarmMoment& to, F&& f) {
    const int64_t lo = moment_minutes(from), hi = moment_minutes(to);
    auto consider = [&](const TaskRecord& occ) {
        const std::optional<AlarmMoment> m = alarm_moment(occ);
        if (!m) return false;
        const int64_t n = moment_minutes(*m);
        return n >= lo && n <= hi && f(occ, *m);
    };
    if (!rec.repeats()) {
        consider(rec);
        return;
    }
    CalDate first, last;
    if (!start_window(rec, from, to, first, last)) return;
    const TaskRecord::Bytes bytes = encode_task(rec, TextForm::Plain);
    TaskRecord occ = rec;
    expand_repeats(read_repeat_rule(bytes.data()), first, last, [&](const RepeatRule& o) {
        occ.start_date = o.start_date;
        occ.stop_date = o.stop_date;
        return consider(occ) ? kStopExpansion : 0;
    });
}

}  // namespace

int64_t moment_minutes(const AlarmMoment& m) { return minute_number(m.date.year, m.date, m.time); }

AlarmMoment moment_of(const LocalMoment& now) {
    return AlarmMoment{CalDate{uint8_t(now.day), uint8_t(now.month), int16_t(now.year)},
                       ClockTime{0, uint8_t(now.minute), uint8_t(now.hour), 0}};
}

std::optional<AlarmMoment> alarm_moment(const TaskRecord& rec) {
    if (!is_valid_date(rec.start_date)) return std::nullopt;
    if (rec.kind == TaskRecord::kKindSchedule) {
        const int64_t lead = schedule_lead(rec);
        ClockTime t{0, rec.start_time.minute, rec.start_time.hour, 0};
        if (lead < 0 || !is_valid_time(t)) return std::nullopt;
        CalDate d = rec.start_date;
        if (!subtract_minutes(d, t, uint32_t(lead))) return std::nullopt;
        return AlarmMoment{d, ClockTime{0, t.minute, t.hour, 0}};
    }
    if (rec.kind == TaskRecord::kKindEvent) {
        const ClockTime at = rec.alarm_time();
        const ClockTime t{0, at.minute, at.hour, 0};
        if (!is_valid_time(t)) return std::nullopt;
        CalDate d = rec.start_date;
        if (!add_days(d, -int32_t(rec.alarm_unit))) return std::nullopt;
        return AlarmMoment{d, t};
    }
    return std::nullopt;
}

std::optional<AlarmMoment> occurrence_alarm(const TaskRecord& rec, CalDate occurrence_start) {
    if (!(rec.flags & TaskRecord::kFlagAlarm) || !is_alarm_kind(rec.kind)) return std::nullopt;
    if (!rec.repeats()) {
        if (!(rec.start_date == occurrence_start)) return std::nullopt;
        return alarm_moment(rec);
    }
    std::optional<AlarmMoment> out;
    const TaskRecord::Bytes bytes = encode_task(rec, TextForm::Plain);
    TaskRecord occ = rec;
    expand_repeats(read_repeat_rule(bytes.data()), occurrence_start, occurrence_start,
                   [&](const RepeatRule& o) {
                       if (!(o.start_date == occurrence_start)) return 0;
                       occ.start_date = o.start_date;
                       occ.stop_date = o.stop_date;
                       out = alarm_moment(occ);
                       return kStopExpansion;
                   });
    return out;
}

namespace {

// Looks at one raw record of the user's set: what alarms of it fall in [from, to].
void collect_alarms(const TaskRecord::Bytes& buf, uint32_t user, const AlarmMoment& from,
                    const AlarmMoment& to, std::vector<FoundAlarm>& hits, ScanReport* report) {
    if (!(buf[TaskRecord::kOffsetFlags] & TaskRecord::kFlagAlarm) ||
        !is_alarm_kind(buf[TaskRecord::kOffsetKind]))
        return;
    TaskRecord r;
    if (!decode_task(buf, r)) {
        if (report) ++report->damaged;
        return;
    }
    if (r.resource != user) return;
    for_each_alarm(r, from, to, [&](const TaskRecord& o, const AlarmMoment& m) {
        hits.push_back(FoundAlarm{o, m});
        return false;
    });
}

// Every copy of the user's set, through the Resource index.
int alarm_hits_by_resource(RecordStore& store, uint32_t user, const AlarmMoment& from,
                           const AlarmMoment& to, std::vector<FoundAlarm>& hits,
                           ScanReport* report) {
    TaskRecord::Bytes buf;
    const KeyBytes key = key_of(store, kTaskResourceIndex, user);
    int rc = store.read_set_first(kTaskResourceIndex, key.bytes, buf.data(), 4);
    while (rc == 0 || rc == kErrRecordDamaged) {
        if (rc == kErrRecordDamaged) {
            if (report) ++report->damaged;
        } else {
            collect_alarms(buf, user, from, to, hits, report);
        }
        rc = store.read_set_next(kTaskResourceIndex, buf.data());
    }
    return rc;
}

// Through the range index. Every alarm lies at or before the start of its occurrence (a
// lead is never negative), so an occurrence that rings at `from` or later starts on
// from.date or later, and its Activity's span reaches that day. Leads reach up to 65535
// days, so no end can be put on the span: every Activity of the user that is not over by
// from.date is a candidate, and only the Schedules and Events among them (the index holds
// the kind) are read. The candidates come in serial order, the Resource index's order.
int alarm_hits_by_range(RecordStore& store, uint32_t user, const AlarmMoment& from,
                        const AlarmMoment& to, std::vector<FoundAlarm>& hits, ScanReport* report,
                        bool* held) {
    std::vector<SpanCandidate> cands;
    const uint32_t from_n = rec::date_number(from.date);
    const uint8_t kinds = TaskRecord::kKindSchedule | TaskRecord::kKindEvent;
    int rc = span_candidates(store, kTasksFile, user, kinds, from_n, UINT32_MAX, &cands);
    if (rc == kErrDamaged && *held) {
        // Without the bracket the read rebuilds a damaged index file first.
        store.read_release();
        *held = false;
        rc = span_candidates(store, kTasksFile, user, kinds, from_n, UINT32_MAX, &cands);
        *held = store.read_hold() == 0;
    }
    if (rc != 0) return rc;
    cands.erase(std::remove_if(cands.begin(), cands.end(),
                               [](const SpanCandidate& c) { return !is_alarm_kind(c.kind); }),
                cands.end());
    TaskRecord::Bytes buf;
    constexpr size_t kChunk = 512;
    for (size_t first = 0; first < cands.size(); first += kChunk) {
        const size_t end = std::min(cands.size(), first + kChunk);
        // The pages of a chunk are asked for together (on a network share one round trip
        // for many instead of one each).
        if (store.prefetch_pays(kTaskSerialIndex)) {
            std::vector<std::string> keys;
            for (size_t i = first; i < end; ++i) {
                const KeyBytes key = key_of(store, kTaskSerialIndex, cands[i].serial);
                keys.emplace_back(reinterpret_cast<const char*>(key.bytes), 4);
            }
            store.prefetch_equal(kTaskSerialIndex, keys);
        }
        for (size_t i = first; i < end; ++i) {
            const KeyBytes key = key_of(store, kTaskSerialIndex, cands[i].serial);
            rc = store.read_equal(kTaskSerialIndex, key.bytes, buf.data());
            if (rc == kNoRecord) continue;
            if (rc == kErrRecordDamaged) {
                if (report) ++report->damaged;
                continue;
            }
            if (rc != 0) return rc;
            collect_alarms(buf, user, from, to, hits, report);
        }
    }
    return kNoRecord;
}

template <class Read>
int alarms_through(const ActivityContext& ctx, const std::function<void(const FoundAlarm&)>& found,
                   Read read) {
    RecordStore* store = ctx.store ? ctx.store : current_instance();
    if (!store) return kErrNotOpen;
    const CalendarDb db{*store, ctx.calendar_dir};
    TasksSetUse use(db);
    if (!use.ok()) return kErrNotOpen;
    std::vector<FoundAlarm> hits;
    bool held = store->read_hold() == 0;
    const int rc = read(*store, hits, &held);
    if (held) store->read_release();
    // No lock is held while the caller works with what was found.
    for (const FoundAlarm& f : hits) found(f);
    return rc;
}

}  // namespace

int alarms_between(const ActivityContext& ctx, uint32_t user, const AlarmMoment& from,
                   const AlarmMoment& to, const std::function<void(const FoundAlarm&)>& found,
                   ScanReport* report) {
    // Each rule is expanded only over the few start dates whose alarms can fall in the span
    // (for_each_alarm), never over the whole span as the views' scan would: a lead can point
    // 65535 days ahead, and a daily rule until 3000 has hundreds of thousands of occurrences.
    return alarms_through(ctx, found,
                          [&](RecordStore& s, std::vector<FoundAlarm>& hits, bool* held) {
                              const FileDef* def = s.definition(kTasksFile);
                              if (def && def->derived_key && is_valid_date(from.date))
                                  return alarm_hits_by_range(s, user, from, to, hits, report, held);
                              return alarm_hits_by_resource(s, user, from, to, hits, report);
                          });
}

int alarms_between_by_resource(const ActivityContext& ctx, uint32_t user, const AlarmMoment& from,
                               const AlarmMoment& to,
                               const std::function<void(const FoundAlarm&)>& found,
                               ScanReport* report) {
    return alarms_through(ctx, found, [&](RecordStore& s, std::vector<FoundAlarm>& hits, bool*) {
        return alarm_hits_by_resource(s, user, from, to, hits, report);
    });
}

// ---- The table ------------------------------------------------------------------------------

bool AlarmEngine::load(const LocalMoment& now, bool* no_memory) {
    if (no_memory) *no_memory = false;
    today_ = today_from_moment(now);
    have_today_ = true;
    table_.clear();
    room_ = 0;
    try {
        table_.reserve(5);
        room_ = 5;
    } catch (const std::bad_alloc&) {
        if (no_memory) *no_memory = true;
        return false;
    }
    registered_ = true;
    const AlarmMoment day_start = at_minute(today_.date, 0);
    const AlarmMoment day_end = at_minute(today_.date, 24 * 60 - 1);
    const int64_t now_minute = moment_minutes(moment_of(now));
    bool placed_all = true;
    const int rc = alarms_between(ctx_, ctx_.user, day_start, day_end, [&](const FoundAlarm& f) {
        if (moment_minutes(f.moment) < now_minute) return;
        AlarmEntry e;
        e.time = f.moment.time;
        e.date = f.moment.date;
        e.serial = f.occurrence.serial;
        e.occurrence = f.occurrence.start_date;
        e.registered = f.moment;
        placed_all = place(e) && placed_all;
    });
    if (!placed_all && no_memory) *no_memory = true;
    return rc == kNoRecord && placed_all;
}

void AlarmEngine::free_alarms() {
    table_.clear();
    room_ = 0;
}

AlarmEntry* AlarmEngine::find(uint32_t serial) {
    for (AlarmEntry& e : table_)
        if (e.serial == serial) return &e;
    return nullptr;
}

bool AlarmEngine::place(const AlarmEntry& e) {
    if (AlarmEntry* same = find(e.serial)) {
        const uint16_t showing = same->showing;
        *same = e;
        same->showing = showing;
        return true;
    }
    if (table_.size() < room_) {
        table_.push_back(e);
        return true;
    }
    for (AlarmEntry& slot : table_) {
        if (slot.state == 1 && slot.showing == 0) {
            slot = e;
            return true;
        }
    }
    try {
        table_.reserve(room_ + 5);
        room_ += 5;
        table_.push_back(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

RegisterResult AlarmEngine::register_alarm(const TaskRecord& stored, const LocalMoment& now) {
    if (stored.resource != ctx_.user) return RegisterResult::NoAlarm;
    if (!have_today_) {
        today_ = today_from_moment(now);
        have_today_ = true;
    }
    auto drop = [&] {
        if (AlarmEntry* e = find(stored.serial)) e->state = 1;
    };
    if (!(stored.flags & TaskRecord::kFlagAlarm) || !is_alarm_kind(stored.kind) ||
        !alarm_moment(stored)) {
        drop();
        return RegisterResult::NoAlarm;
    }
    // The first alarm from this minute on: today's is pending, a later one waits for its day.
    const AlarmMoment from = moment_of(now);
    std::optional<FoundAlarm> next;
    for_each_alarm(stored, from, AlarmMoment{kLastScanDate, ClockTime{0, 59, 23, 0}},
                   [&](const TaskRecord& occ, const AlarmMoment& m) {
                       next = FoundAlarm{occ, m};
                       return true;
                   });
    if (!next) {
        drop();
        return RegisterResult::Past;
    }
    if (!(next->moment.date == today_.date)) {
        drop();
        return RegisterResult::Later;
    }
    AlarmEntry e;
    e.time = next->moment.time;
    e.date = next->moment.date;
    e.serial = stored.serial;
    e.occurrence = next->occurrence.start_date;
    e.registered = next->moment;
    if (!place(e)) return RegisterResult::NoMemory;
    registered_ = true;
    return RegisterResult::Pending;
}

TickResult AlarmEngine::tick(const LocalMoment& now) {
    TickResult r;
    r.clock_text = format_clock_text(
        ClockTime{uint8_t(now.second), uint8_t(now.minute), uint8_t(now.hour), 0}, regional_);
    if (!have_today_) {
        today_ = today_from_moment(now);
        have_today_ = true;
    } else if (refresh_today(today_, now)) {
        r.day_changed = true;
    }
    const int64_t minute = moment_minutes(moment_of(now));
    r.new_minute = minute != last_minute_;
    last_minute_ = minute;
    if ((r.new_minute || registered_) && !busy()) {
        registered_ = false;
        for (const AlarmEntry& e : table_) {
            if (e.state == 0 && e.showing == 0 && e.date == today_.date &&
                moment_minutes(AlarmMoment{e.date, e.time}) <= minute)
                r.due.push_back(e.serial);
        }
    }
    return r;
}

uint32_t AlarmEngine::next_due(const LocalMoment& now) const {
    if (busy()) return 0;
    const int64_t minute = moment_minutes(moment_of(now));
    const CalDate today = today_from_moment(now).date;
    for (const AlarmEntry& e : table_) {
        if (e.state == 0 && e.showing == 0 && e.date == today && e.unread_at != minute &&
            moment_minutes(AlarmMoment{e.date, e.time}) <= minute)
            return e.serial;
    }
    return 0;
}

bool AlarmEngine::begin_ring(uint32_t serial, TaskRecord* record) {
    AlarmEntry* e = find(serial);
    if (!e || e->state != 0 || e->showing) return false;
    ActivityDraft draft;
    uint32_t faults = 0;
    if (!read_activity(ctx_, serial, draft, false, &faults)) {
        // Deleted, damaged or locked away: no dialog. It stays pending, so a record that
        // becomes readable again still rings; a deleted one never does.
        e->unread_at = last_minute_;
        return false;
    }
    const TaskRecord& rec = draft.record;
    const std::optional<AlarmMoment> m =
        rec.resource == ctx_.user ? occurrence_alarm(rec, e->occurrence) : std::nullopt;
    if (rec.is_done() || !m || !(*m == e->registered)) {
        e->state = 1;
        return false;
    }
    e->showing = 1;
    if (record) *record = rec;
    return true;
}

void AlarmEngine::end_ring(uint32_t serial, int64_t minutes) {
    AlarmEntry* e = find(serial);
    if (!e) return;
    e->showing = 0;
    if (minutes <= 0 || minutes > 2 * kMinutesPerDay) {
        e->state = 1;
        return;
    }
    CalDate d = e->date;
    ClockTime t = e->time;
    if (add_minutes(d, t, int32_t(minutes)) && d == today_.date) {
        e->date = d;
        e->time = t;
        e->state = 0;
        registered_ = true;
    } else {
        e->state = 1;
    }
}

bool AlarmEngine::busy() const {
    return std::any_of(table_.begin(), table_.end(), [](const AlarmEntry& e) { return e.showing; });
}

std::string AlarmEngine::entries_text() const {
    std::string out;
    for (const AlarmEntry& e : table_) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s%d %02d:%02d %lu", out.empty() ? "" : ",", e.state,
                      e.time.hour, e.time.minute, static_cast<unsigned long>(e.serial));
        out += buf;
    }
    return out;
}

std::string alarm_type_word(uint8_t kind) {
    if (kind & TaskRecord::kKindToDo) return "To-Do";
    if (kind & TaskRecord::kKindSchedule) return "Schedule";
    if (kind & TaskRecord::kKindEvent) return "Event";
    return "";
}

int64_t snooze_minutes(int64_t amount, int unit_index) {
    if (amount <= 0) return 0;
    amount = std::min<int64_t>(amount, 1'000'000);
    switch (unit_index) {
        case 0:
            return amount;
        case 1:
            return amount * 60;
        case 2:
            return amount * kMinutesPerDay;
        default:
            return 0;
    }
}

}  // namespace varnola
