/*
 * Lets the user type a date and ends with it only if it is complete, real and within the calendar.
 * Ok runs try_ok, which has wrong_part name the first bad part: with none the date is stored and
 * the dialog accepted, otherwise refusal words the reason and the focus goes to that part.
 */
#include "controls/goto_date_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "controls/look.h"
#include "dates/caldate.h"
#include "platform/prompter.h"

namespace varnola {

GotoDateDialog::GotoDateDialog(CalDate today, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialog));
    setWindowTitle(QStringLiteral("Goto Date"));
    setFixedSize(232, 92);
    auto* label = new QLabel(QStringLiteral("&Go to Date"), this);
    label->setGeometry(12, 16, 80, 20);
    field_ = new DateWnd(this);
    field_->setObjectName(QString::number(kDateField));
    field_->setGeometry(100, 14, 112, 24);
    label->setBuddy(field_);
    field_->set_date(today);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QString::number(kOk));
    ok->setGeometry(12, 54, 64, 26);
    ok->setDefault(true);
    // A click on Ok leaves the focus, and so what was typed, in the date field: Ok judges the
    // date as typed, not what leaving a field would have made of it.
    ok->setFocusPolicy(Qt::TabFocus);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QString::number(kCancel));
    cancel->setGeometry(84, 54, 64, 26);
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QString::number(kHelp));
    help->setGeometry(156, 54, 56, 26);
    // Without auto-default, Enter pressed while this button has the focus still goes to Ok, the
    // default button.
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &GotoDateDialog::try_ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { emit help_requested(kHelpContext); });
    // This styles the child buttons it finds, so it has to come after all three are made.
    apply_program_look(this);
    field_->setFocus();
}

namespace {

// The part of the field that makes the typed date wrong.
int wrong_part(const DateWnd& field) {
    if (const int empty = field.empty_field()) return empty;
    const CalDate d = field.typed_date();
    // An invalid date whose month lies in 1 to 12 is blamed on the day: month 13 gives kMonth,
    // 02/30 gives kDay.
    if (!is_valid_date(d)) return d.month < 1 || d.month > 12 ? DateWnd::kMonth : DateWnd::kDay;
    const auto order = [](CalDate x) { return int32_t(date_value(x)); };
    // Both limits are allowed dates. They are the first and last day of a year, so a valid date
    // outside them can only be wrong in its year.
    if (order(d) < order(GotoDateDialog::kFirstDay) || order(d) > order(GotoDateDialog::kLastDay))
        return DateWnd::kYear;
    return 0;
}

}  // namespace

QString GotoDateDialog::refusal() const {
    const int part = wrong_part(*field_);
    if (part == 0) return {};
    const CalDate d = field_->typed_date();
    // kYear can also mean that the year was left empty; that case has no date to print and takes
    // the other message.
    if (part == DateWnd::kYear && !field_->empty_field())
        return QString(kOutsideCalendar)
            .replace("%s", QString::asprintf("%02d/%02d/%04d", d.month, d.day, d.year));
    return QString(kNotADate).replace("%s", field_->shown_text());
}

void GotoDateDialog::try_ok() {
    const int part = wrong_part(*field_);
    if (part == 0) {
        // Stored before accepting, because date() prefers chosen_ to whatever the field holds
        // later.
        chosen_ = field_->typed_date();
        accept();
        return;
    }
    error_box_text(refusal().toStdString());
    field_->focus_part(part);
}

std::optional<CalDate> GotoDateDialog::ask(CalDate today, QWidget* parent) {
    GotoDateDialog d(today, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.date();
}

}  // namespace varnola
