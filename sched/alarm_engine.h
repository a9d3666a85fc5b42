#pragma once
// The alarm engine: today's pending alarms of the current user, what each clock tick has to
// do (the clock text, the alarms due, a new day), snooze and dismissal, and the alarms that
// fell between two moments (the missed ones). No widgets: the shell shows the dialogs,
// plays the tunes and drives tick() from its one-second timer.
//
// An entry is tied to one occurrence of one stored copy: its 32-bit serial, the occurrence's
// start date and the alarm moment it was registered for. At ring time the record is read
// again, and the entry rings only when that occurrence still has its alarm at that moment,
// so an edited, deleted or done Activity never rings at its old time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "dates/date_text.h"
#include "dates/date_today.h"
#include "platform/clock.h"
#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {

struct AlarmMoment {
    CalDate date;
    ClockTime time;  // seconds 0
    friend bool operator==(const AlarmMoment&, const AlarmMoment&) = default;
};

// The alarm moment of an Activity (or of one occurrence of it): a Schedule (kind exactly
// 0x02) rings at its start less the lead (amount at 153 in minutes, hours or days by the
// unit at 157); an Event (kind exactly 0x04) at the time of day at 153, the number of days
// at 157 before its start date. None for other kinds (done ones too), an unknown unit, a
// damaged date or time, or a moment outside the representable years. The alarm flag is not
// looked at.
std::optional<AlarmMoment> alarm_moment(const TaskRecord& rec);

// Minutes since 1 January 1900 less one day (dates/clock_time.h's minute number).
int64_t moment_minutes(const AlarmMoment& m);
AlarmMoment moment_of(const LocalMoment& now);

// The moment the occurrence of `rec` starting on `occurrence_start` rings, when `rec` (as
// stored now) still has that occurrence, is not done, and carries flag 0x02.
std::optional<AlarmMoment> occurrence_alarm(const TaskRecord& rec, CalDate occurrence_start);

// One occurrence's alarm found by alarms_between.
struct FoundAlarm {
    TaskRecord occurrence;  // start and stop dates of the occurrence, description plain
    AlarmMoment moment;
};

// Calls `found` for every occurrence of `user`'s own Schedules and Events with flag 0x02,
// not done, whose alarm moment m has from <= m <= to (minute numbers), in the order of the
// Resource index; no store lock is held while it runs. Repeating ones are expanded only over
// the start dates whose alarm can fall in the span. The range index, when the set has it,
// gives the records to read: the user's Schedules and Events that are not over before
// from's day. Damaged records among those read are counted in *report and stepped over. Returns 101
// when the user's records were read to their end, or the store's error.
int alarms_between(const ActivityContext& ctx, uint32_t user, const AlarmMoment& from,
                   const AlarmMoment& to, const std::function<void(const FoundAlarm&)>& found,
                   ScanReport* report = nullptr);
// The same from every copy of the user's set, read through the Resource index whatever
// indexes the set has: what alarms_between gives through the range index must be this.
int alarms_between_by_resource(const ActivityContext& ctx, uint32_t user, const AlarmMoment& from,
                               const AlarmMoment& to,
                               const std::function<void(const FoundAlarm&)>& found,
                               ScanReport* report = nullptr);

struct AlarmEntry {
    uint8_t state = 0;       // 0 pending, 1 done (dismissed, moved past today, dropped)
    uint16_t showing = 0;    // 1 while the alarm dialog of this entry is open
    ClockTime time;          // when it rings (moved by a snooze)
    CalDate date;            // always the day it was loaded for
    uint32_t serial = 0;     // the stored copy, all 32 bits
    CalDate occurrence;      // the start date of the occurrence it rings for
    AlarmMoment registered;  // the occurrence's alarm moment as registered (kept by snooze)
    int64_t unread_at = -1;  // the minute its record last could not be read: not due again
                             // before the next minute
};

enum class RegisterResult {
    Pending,   // entered (or replaced) in the table
    Later,     // a later day's alarm: the reload of that day picks it up
    Past,      // already past (with notify: the caller shows "Alarm time is already past !")
    NoAlarm,   // no alarm moment, or flag 0x02 clear: any entry of the serial is dropped
    NoMemory,  // the table could not grow
};

struct TickResult {
    std::string clock_text;  // " 09:45:00 " or " 9:45:00 AM "
    bool new_minute = false;
    bool day_changed = false;   // today moved (midnight, a machine that slept, a new clock)
    std::vector<uint32_t> due;  // serials to ring now, in table order (only on a new minute
                                // or after a registration, and never while one is showing)
};

class AlarmEngine {
  public:
    AlarmEngine() = default;

    // Where the Activities are read (calendar, store, current user) and the regional
    // settings of the clock text.
    void set_context(const ActivityContext& ctx) { ctx_ = ctx; }
    const ActivityContext& context() const { return ctx_; }
    void set_regional(const RegionalSettings& rs) { regional_ = rs; }

    // Discards the table and builds today's (the day of `now`): every pending alarm of the
    // user's own Activities, repeating ones by occurrence. False when the Activities could
    // not be read (the table then holds what was found) or the table could not be allocated
    // (`*no_memory` set; the caller shows "Insufficient memory !.\nAlarms could not be
    // loaded.").
    // REQUIRES: no entry showing (see busy()).
    bool load(const LocalMoment& now, bool* no_memory = nullptr);
    // Drops the table (at shutdown, before a calendar change).
    void free_alarms();

    // Registers the alarm of a stored copy after a save: replaces the entry of its serial,
    // or drops it when the copy has no alarm any more or it lies outside today's pending
    // span. Copies of other Resources are not the user's alarms (NoAlarm). For a repeating
    // Activity the occurrence whose alarm falls today counts.
    RegisterResult register_alarm(const TaskRecord& stored, const LocalMoment& now);

    // Once a second. Builds the clock text; on the first tick of a new minute (or after a
    // registration) lists the pending entries of today whose moment is not after now. A
    // moved date sets day_changed (the caller then reloads once no dialog is open).
    TickResult tick(const LocalMoment& now);

    // The first pending, not showing entry of today whose moment is not after now (0: none).
    uint32_t next_due(const LocalMoment& now) const;

    // Marks the entry of `serial` as showing and reads its record again: true (with the
    // record as stored) when it is to ring. False when the record is gone, done, lost its
    // alarm or moved it: the entry is then marked done (a record that cannot be read at all
    // leaves it pending).
    bool begin_ring(uint32_t serial, TaskRecord* record);
    // The dialog closed: with minutes > 0 the entry moves that far from its own moment and
    // stays pending when that is still its day, otherwise it is done. The showing flag clears.
    void end_ring(uint32_t serial, int64_t snooze_minutes);
    // True while an alarm dialog is open: a reload waits for it.
    bool busy() const;

    const std::vector<AlarmEntry>& entries() const { return table_; }
    const Today& today() const { return today_; }
    // "state hh:mm serial" per entry, comma-separated.
    std::string entries_text() const;

  private:
    AlarmEntry* find(uint32_t serial);
    // Places an entry: its serial's slot, else at the end while there is room, else the first
    // done slot, else the table grows by five. False when it cannot grow.
    bool place(const AlarmEntry& e);

    ActivityContext ctx_;
    RegionalSettings regional_;
    std::vector<AlarmEntry> table_;
    size_t room_ = 0;  // entries the table has room for, in steps of five
    Today today_;
    bool have_today_ = false;
    int64_t last_minute_ = INT64_MIN;  // minute number of the last tick
    bool registered_ = false;          // a registration since the last tick
};

// The type word of the alarm dialog: "To-Do", "Schedule" or "Event" tested on bits 0x01,
// 0x02, 0x04 in that order.
std::string alarm_type_word(uint8_t kind);

// Minutes of a snooze amount in the unit list's position (0 minutes, 1 hours, 2 days).
int64_t snooze_minutes(int64_t amount, int unit_index);

}  // namespace varnola
