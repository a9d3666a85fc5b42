#pragma once
// "DateWnd": a date typed as month / day / two-digit year, or stepped with a spinner.

#include <QLabel>
#include <QLineEdit>

#include "controls/field_group.h"
#include "controls/spin.h"
#include "dates/cal_types.h"

namespace varnola {

class DateWnd : public FieldGroup {
    Q_OBJECT
  public:
    enum Id : int {
        kMonth = 300,
        kDay = 301,
        kYear = 302,
        kSpin = 303,
        kSlash1 = 304,
        kSlash2 = 305
    };
    // Requests a parent sends, and the notifications it receives (also as `notify`).
    enum Msg : int {
        kGetDate = 1025,
        kSetDate = 1026,
        kGetLastField = 1027,
        kSetLastField = 1028,
        kMoveFocus = 1044,
        kNotifyChanged = 1029,  // a field was left, or the spinner stepped
        kNotifyStepped = 1030,  // the spinner stepped
    };

    explicit DateWnd(QWidget* parent = nullptr);

    // Always a valid date: a month typed out of range reads as 1..12 and a day as 1..the
    // month's last day, whether or not the field was left yet.
    CalDate date() const;
    // The date as typed, before the checks that leaving a field makes: the month and day
    // may be out of range (0 for an empty field) and the whole may be no date at all.
    CalDate typed_date() const { return date_; }
    // The first of the fields, in the order month, day, year, that holds no digit; 0 when
    // each holds one.
    int empty_field() const;
    // The three fields' texts as shown, joined by "/" ("__" for an empty one).
    QString shown_text() const;
    // Puts the focus into field `id` (kMonth, kDay or kYear) with its text selected.
    void focus_part(int id);
    // The date as one 32-bit value: day | month << 8 | year << 16.
    uint32_t date_value() const;
    // Shows the date (brought into range first; the year is kept).
    void set_date(CalDate d);
    void set_date_value(uint32_t v);

    // One spinner step (+1 or -1) on the last focused field, as a spinner click makes it;
    // `keep_month` (Shift) stops a day step from carrying into the month.
    void step(int delta, bool keep_month);

  signals:
    void date_changed(CalDate d);  // 1029
    void date_stepped(CalDate d);  // 1030, after 1029
    // The date is whole: the control was left, its year was typed in full, or the spinner
    // stepped. Rules that relate this date to others run on this, not on a part left.
    void date_completed(CalDate d);
    void notify(int message, int id, quint32 value);

  protected:
    void resizeEvent(QResizeEvent*) override;
    void field_left(int id) override;

  private:
    void typed(int id, const QString& text);
    void rewrite_all();
    void notify_changed();

    CalDate date_;  // as typed; may be out of range until read or left
    QLineEdit* month_;
    QLabel* slash1_;
    QLineEdit* day_;
    QLabel* slash2_;
    QLineEdit* year_;
    Spin* spin_;
};

}  // namespace varnola
