/*
 * Builds the dialog that rings one alarm and the list of missed ones, and leaves the consequences
 * to their owner. The owner assigns the callbacks after construction; they are tested when they
 * fire, so an unset one does nothing. The first dialog only collects an answer, which the owner
 * reads through snooze() once it has finished. Controls carry their number as object name, so they
 * can be looked up by it.
 */
#include "shell/alarm_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "platform/string_table.h"
#include "store/visible_description.h"

namespace varnola {

namespace {

constexpr int kStringFirstUnit = 501;  // "Minutes", "Hours", "Days"

template <class W>
W* named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Shown as typed, never as rich text.
QLabel* plain_label(const QString& text, int id, QWidget* parent) {
    auto* l = named(new QLabel(text, parent), id);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

AlarmDialog::AlarmDialog(const TaskRecord& rec, const std::string& description, QWidget* parent)
    : QDialog(parent), serial_(rec.serial) {
    setObjectName(QString::number(kNumber));
    setWindowTitle("Varnola - Alarm");
    auto* all = new QVBoxLayout(this);
    QLabel* type = plain_label(QString::fromStdString(alarm_type_word(rec.kind)), kType, this);
    QFont bold = type->font();
    bold.setBold(true);
    type->setFont(bold);
    all->addWidget(type);
    QLabel* text = plain_label(QString::fromStdString(description), kDescription, this);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    all->addWidget(text);
    auto* group = named(new GroupBox3D(QString(), this), kGroup);
    auto* row = new QHBoxLayout(group);
    snooze_ = named(new QCheckBox("&Snooze", group), kSnooze);
    amount_ = named(new QLineEdit("10", group), kAmount);
    // OK closes the dialog whatever the validator thinks of the text, so the field may be empty
    // then; toLongLong() in snooze() turns that into 0.
    amount_->setValidator(new QIntValidator(0, 65535, amount_));
    amount_->setMaxLength(5);
    amount_->setFixedWidth(60);
    unit_ = named(new QComboBox(group), kUnit);
    // The item order matters: snooze() passes the index on as the unit, 0 for string 501, 1 for
    // 502 and 2 for 503.
    for (int i = 0; i < 3; ++i)
        unit_->addItem(QString::fromStdString(load_string(kStringFirstUnit + i)));
    unit_->setCurrentIndex(0);
    row->addWidget(snooze_);
    row->addWidget(amount_);
    row->addWidget(unit_);
    all->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* ok = named(new QPushButton("&Ok", this), 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);
    tune_timer_ = new QTimer(this);
    tune_timer_->setSingleShot(true);
    tune_timer_->setInterval(kTuneDelayMs);
    // The timer is a child of the dialog, so a dialog destroyed within the delay plays no tune.
    connect(tune_timer_, &QTimer::timeout, this, [this] {
        if (on_tune) on_tune();
    });
    apply_program_look(this);
}

void AlarmDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can be shown more than once, for instance after being hidden; the flag keeps the
    // tune to the first time.
    if (!tune_started_) {
        tune_started_ = true;
        tune_timer_->start();
    }
}

int64_t AlarmDialog::snooze() const {
    // result() becomes Accepted only through OK, so asking earlier, or after Escape, gives 0. With
    // the box checked and the fields untouched, the call below is snooze_minutes(10, 0).
    if (result() != QDialog::Accepted || !snooze_->isChecked()) return 0;
    return snooze_minutes(amount_->text().toLongLong(), unit_->currentIndex());
}

QString MissedAlarmsDialog::line_text(const FoundAlarm& a, const RegionalSettings& rs,
                                      uint32_t viewer) {
    return QString::fromStdString(
        format_date(a.moment.date, rs) + "  " + format_time_compact(a.moment.time, rs) + "  " +
        alarm_type_word(a.occurrence.kind) + "  " + visible_description(a.occurrence, viewer));
}

MissedAlarmsDialog::MissedAlarmsDialog(std::vector<FoundAlarm> alarms, const RegionalSettings& rs,
                                       uint32_t viewer, QWidget* parent)
    : QDialog(parent), alarms_(std::move(alarms)) {
    setObjectName(QString::number(kNumber));
    setWindowTitle("Missed Alarms");
    auto* all = new QVBoxLayout(this);
    all->addWidget(new QLabel("These alarms came while Varnola was not running:", this));
    list_ = named(new QListWidget(this), kList);
    list_->setMinimumSize(420, 160);
    // Reads the member because the parameter has been moved from. Row i shows alarms_[i], and
    // edit_current depends on that, so the list must not be sorted or filtered on its own.
    for (const FoundAlarm& a : alarms_) list_->addItem(line_text(a, rs, viewer));
    if (!alarms_.empty()) list_->setCurrentRow(0);
    all->addWidget(list_);
    auto* row = new QHBoxLayout;
    auto* edit = named(new QPushButton("&Edit", this), kEdit);
    auto* close = named(new QPushButton("&Close", this), kClose);
    close->setDefault(true);
    row->addStretch();
    row->addWidget(edit);
    row->addWidget(close);
    all->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Serves both the button and the activation of a row. currentRow() is -1 for an empty list,
    // hence the range check. The dialog stays open after the callback.
    auto edit_current = [this] {
        const int i = list_->currentRow();
        if (i >= 0 && size_t(i) < alarms_.size() && on_edit) on_edit(alarms_[size_t(i)].occurrence);
    };
    connect(edit, &QPushButton::clicked, this, edit_current);
    connect(list_, &QListWidget::itemActivated, this, edit_current);
    apply_program_look(this);
}

}  // namespace varnola
