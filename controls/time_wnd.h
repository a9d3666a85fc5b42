#pragma once
// "TimeWnd": a time typed as hour : minute on the 12-hour clock with an AM/PM button, or
// stepped with a spinner.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "controls/field_group.h"
#include "controls/spin.h"
#include "dates/cal_types.h"

namespace varnola {

// The AM/PM button of a time field: a click flips it.
class AmPmButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit AmPmButton(QWidget* parent);
    bool pm() const { return pm_; }
    void set_pm(bool pm);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool pm_ = false;
};

class TimeWnd : public FieldGroup {
    Q_OBJECT
  public:
    enum Id : int { kHour = 200, kMinute = 201, kAmPm = 202, kSeparator = 203, kSpin = 204 };
    enum Msg : int {
        kGetTime = 1025,
        kSetTime = 1026,
        kGetLastField = 1027,
        kSetLastField = 1028,
        kMoveFocus = 1044,
        kNotifyStepped = 1028,  // after a spinner step or an AM/PM click
        kNotifyChanged = 1030,  // after those, and after a field was left
        kNotifyAmPm = 1031,     // after an AM/PM click, and when the button loses the focus
    };

    explicit TimeWnd(QWidget* parent = nullptr);

    // Always a valid 24-hour time; the seconds are kept as set.
    ClockTime time() const;
    // hour << 16 | minute << 8 | seconds, the hour on the 24-hour clock.
    uint32_t time_value() const;
    // From a 24-hour time (an hour above 23 or a minute above 59 is brought into range).
    void set_time(ClockTime t);
    void set_time_value(uint32_t v);
    // The separator between hour and minute (the regional time separator).
    void set_separator(const QString& s);

    // One spinner step (+1 or -1) on the last focused field; `no_carry` (Shift) keeps a
    // minute step from carrying into the hour.
    void step(int delta, bool no_carry);

  signals:
    void time_stepped(ClockTime t);  // 1028
    void time_changed(ClockTime t);  // 1030
    void am_pm_done(ClockTime t);    // 1031
    // The time is whole: the control was left, its minutes were typed in full, or the
    // spinner stepped.
    void time_completed(ClockTime t);
    void notify(int message, int id, quint32 value);

  protected:
    void resizeEvent(QResizeEvent*) override;
    void field_left(int id) override;

  private:
    void typed(int id, const QString& text);
    void rewrite();
    void send(int message);
    int read_hour() const;
    int read_minute() const;

    int hour_ = 12;   // 12-hour form as typed; read through read_hour()
    int minute_ = 0;  // as typed; read through read_minute()
    int seconds_ = 0;
    QLineEdit* hour_edit_;
    QLabel* separator_;
    QLineEdit* minute_edit_;
    Spin* spin_;
    AmPmButton* am_pm_;
};

}  // namespace varnola
