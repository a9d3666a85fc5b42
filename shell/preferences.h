#pragma once
// The preference and about commands of the main window: 1528 "&Preferences...", 1555
// "&Fonts...", 1556 "&Colors..." and 1535 "&About VARNOLA...", on the run's config record and
// display elements.

#include <QObject>
#include <functional>

#include "shell/about_box.h"
#include "store/store_ops.h"
#include "store/user_config_record.h"

namespace varnola {

class DisplayElements;
class MainWindow;

struct PreferencesHooks {
    UserConfigRecord* config = nullptr;   // the current user's record, held for the run
    DisplayElements* elements = nullptr;  // the run's fonts and colours
    // Writes the record to the calendar; false when the user has no stored config record
    // (the change then lives for the run only). Not set: nothing is written.
    std::function<bool(const UserConfigRecord&)> write_config;
    CountCalendar count_calendar;  // not set: the about box shows no counts
};

// The user's config record as stored, offset by offset, for the script driver: an object
// named "UserConfig" under the main window.
class UserConfigState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int workingWeek READ working_week)        // offset 56
    Q_PROPERTY(QString defaultPriority READ priority)    // offset 59
    Q_PROPERTY(int typeFilter READ type_filter)          // offset 60
    Q_PROPERTY(QString workFrom READ work_from)          // offset 61, "HH:MM"
    Q_PROPERTY(QString workTo READ work_to)              // offset 65
    Q_PROPERTY(int dialogDefaults READ dialog_defaults)  // offset 69
    Q_PROPERTY(int displayFlags READ display_flags)      // offset 71

  public:
    UserConfigState(const UserConfigRecord& rec, QObject* parent);
    int working_week() const;
    QString priority() const;
    int type_filter() const;
    QString work_from() const;
    QString work_to() const;
    int dialog_defaults() const;
    int display_flags() const;

  private:
    UserConfigRecord::Bytes bytes() const { return encode_user_config(rec_); }
    const UserConfigRecord& rec_;
};

// The about box's counts of a calendar: its Users and Resources, and the records of its
// Activity data file. The Activity count is -1 when that set does not open (its failure has
// been shown).
CalendarCounts count_calendar(const CalendarDb& db);

// Attaches the four commands to the main window's dispatcher.
// REQUIRES: hooks.config and hooks.elements are set and outlive the window.
void install_preferences(MainWindow& main, PreferencesHooks hooks);

}  // namespace varnola
