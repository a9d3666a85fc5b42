#include "editing/autoschedule_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/date_wnd.h"
#include "controls/group_box_3d.h"
#include "controls/int_spin_wnd.h"
#include "controls/look.h"
#include "controls/time_sel_bar.h"
#include "controls/time_wnd.h"
#include "platform/prompter.h"
#include "platform/string_table.h"

namespace varnola {
namespace {

constexpr int kStandardMinutes[4] = {5, 15, 30, 60};
constexpr const char* kDayTexts[7] = {"S&unday",   "&Monday", "&Tuesday", "&Wednesday",
                                      "T&hursday", "&Friday", "&Saturday"};

int minutes_of(ClockTime t) { return t.hour * 60 + t.minute; }
// 1440 is the end of the day, kept as hour 24.
ClockTime time_of(int minutes) {
    return ClockTime{0, uint8_t(minutes % 60), uint8_t(minutes / 60), 0};
}

template <class W>
W* named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

}  // namespace

AutoScheduleDialog::AutoScheduleDialog(AutoScheduleParams& params, const TaskRecord& proposed,
                                       CalDate today, int work_from, int work_to, QWidget* parent)
    : QDialog(parent), params_(params), proposed_(proposed), custom_(params.custom) {
    setObjectName("2010");
    setWindowTitle("AutoSchedule");
    auto* heading = new QLabel("Restrict AutoScheduling to ", this);

    auto* dates = named(new GroupBox3D(" &Dates ", this), kDatesGroup);
    from_ = named(new DateWnd(dates), kFrom);
    to_ = named(new DateWnd(dates), kTo);
    from_->set_date(params.from);
    to_->set_date(params.to);
    auto* dates_grid = new QGridLayout(dates);
    dates_grid->addWidget(new QLabel("From", dates), 0, 0);
    dates_grid->addWidget(from_, 0, 1);
    dates_grid->addWidget(new QLabel("To", dates), 1, 0);
    dates_grid->addWidget(to_, 1, 1);
    from_->setMinimumSize(110, 24);
    to_->setMinimumSize(110, 24);

    auto* days = named(new GroupBox3D(" Days ", this), kDaysGroup);
    auto* days_grid = new QGridLayout(days);
    for (int i = 0; i < 7; ++i) {
        days_[i] = named(new QCheckBox(kDayTexts[i], days), kSunday + i);
        days_[i]->setChecked(params.days & (1u << i));
        days_grid->addWidget(days_[i], i / 4, i % 4);
    }

    auto* hours = named(new GroupBox3D(" &Hours ", this), kHoursGroup);
    hours_from_ = named(new TimeWnd(hours), kHoursFrom);
    hours_to_ = named(new TimeWnd(hours), kHoursTo);
    hours_from_->set_time(params.hours_from);
    hours_to_->set_time(params.hours_to);
    hours_from_->setMinimumSize(110, 24);
    hours_to_->setMinimumSize(110, 24);
    bar_ = named(new TimeSelBar(TimeSelBar::kHoursOnly, hours), kBar);
    bar_->set_start_date(today);
    bar_->set_working_hours(work_from, work_to);
    {
        int a = std::clamp(minutes_of(params.hours_from), 0, 1440);
        int b = std::clamp(minutes_of(params.hours_to), 0, 1440);
        bar_->set_minutes(std::min(a, b), std::max(a, b));
    }
    bar_->setMinimumSize(360, 40);
    auto* hours_grid = new QGridLayout(hours);
    hours_grid->addWidget(new QLabel("From", hours), 0, 0);
    hours_grid->addWidget(hours_from_, 0, 1);
    hours_grid->addWidget(new QLabel("To", hours), 0, 2);
    hours_grid->addWidget(hours_to_, 0, 3);
    hours_grid->addWidget(bar_, 1, 0, 1, 4);
    // The bar and the fields follow each other.
    connect(bar_, &TimeSelBar::start_time_changed, this,
            [this] { hours_from_->set_time(time_of(bar_->start_minute())); });
    connect(bar_, &TimeSelBar::stop_time_changed, this,
            [this] { hours_to_->set_time(time_of(bar_->stop_minute() % 1440)); });
    connect(hours_from_, &TimeWnd::time_changed, this, [this](ClockTime t) {
        int m = minutes_of(t);
        bar_->set_minutes(m, std::max(m, bar_->stop_minute()));
    });
    connect(hours_to_, &TimeWnd::time_changed, this, [this](ClockTime t) {
        int m = minutes_of(t);
        if (m == 0) m = 1440;  // midnight as the end of the hours is the day's end
        bar_->set_minutes(std::min(m, bar_->start_minute()), m);
    });

    auto* gran = named(new GroupBox3D(" Time &Granularity ", this), kGranularityGroup);
    auto* gran_row = new QHBoxLayout(gran);
    const char* texts[4] = {"&5 min", "&15 min", "&30 min", "&60 min"};
    for (int i = 0; i < 4; ++i) {
        standard_[i] = named(new QRadioButton(texts[i], gran), kGran5 + i);
        gran_row->addWidget(standard_[i]);
    }
    standard_[2]->setChecked(true);  // whatever the parameters say
    amount_ = named(new IntSpinWnd(gran), kAmount);
    amount_->set_value(params.amount);
    amount_->setMinimumSize(70, 24);
    unit_ = named(new QComboBox(gran), kUnit);
    for (int s = 501; s <= 503; ++s) unit_->addItem(QString::fromStdString(load_string(s)));
    unit_->setCurrentIndex(std::clamp(int(params.unit) - 1, 0, 2));
    gran_row->addWidget(amount_);
    gran_row->addWidget(unit_);
    custom_button_ = named(new QPushButton(gran), kCustom);
    gran_row->addWidget(custom_button_);
    connect(custom_button_, &QPushButton::clicked, this, [this] { show_custom(!custom_); });

    auto* buttons = new QHBoxLayout;
    auto* okb = named(new QPushButton("&Ok", this), kOk);
    okb->setDefault(true);
    auto* cancel = named(new QPushButton("&Cancel", this), kCancel);
    auto* help = named(new QPushButton("?", this), kHelp);
    buttons->addWidget(okb);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    connect(okb, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });

    auto* all = new QVBoxLayout(this);
    all->addWidget(heading);
    all->addWidget(dates);
    all->addWidget(days);
    all->addWidget(hours);
    all->addWidget(gran);
    all->addLayout(buttons);
    show_custom(custom_);
    apply_program_look(this);
}

void AutoScheduleDialog::show_custom(bool custom) {
    custom_ = custom;
    for (QRadioButton* r : standard_) r->setVisible(!custom);
    amount_->setVisible(custom);
    unit_->setVisible(custom);
    custom_button_->setText(custom ? "Standard.." : "Custom..");
}

void AutoScheduleDialog::ok() {
    AutoScheduleParams p = params_;
    p.days = 0;
    for (int i = 0; i < 7; ++i)
        if (days_[i]->isChecked()) p.days |= 1u << i;
    p.hours_from = time_of(bar_->start_minute());
    p.hours_to = time_of(bar_->stop_minute());
    p.from = from_->date();
    p.to = to_->date();
    p.custom = custom_;
    if (custom_) {
        p.unit = uint16_t(unit_->currentIndex() + 1);
        p.amount = amount_->value();
    } else {
        p.unit = kUnitMinutes;
        p.amount = 30;
        for (int i = 0; i < 4; ++i)
            if (standard_[i]->isChecked()) p.amount = uint16_t(kStandardMinutes[i]);
    }
    if (int bad = validate_autoschedule(p, proposed_)) {
        message_box(this, bad, "VARNOLA", mb::kOk | mb::kIconStop);
        return;
    }
    params_ = p;
    done(1);
}

// ---- Available Time -------------------------------------------------------------------------

AvailableTimeWindow::AvailableTimeWindow(const RegionalSettings& rs, QWidget* parent)
    : QDialog(parent), rs_(rs) {
    setObjectName("2019");
    setWindowTitle("Available Time");
    auto* group = new GroupBox3D(" Next avilable time slot ", this);
    auto* grid = new QGridLayout(group);
    const char* labels[4] = {"Start Date : ", "Stop Date : ", "Start Time :", "Stop Time :"};
    const int ids[4] = {kStartDate, kStopDate, kStartTime, kStopTime};
    for (int i = 0; i < 4; ++i) {
        values_[i] = named(new QLabel(group), ids[i]);
        values_[i]->setTextFormat(Qt::PlainText);
        values_[i]->setAutoFillBackground(true);
        QPalette p = values_[i]->palette();
        p.setColor(QPalette::Window, kWhite);
        p.setColor(QPalette::WindowText, kBlack);
        values_[i]->setPalette(p);
        values_[i]->setMinimumWidth(100);
        grid->addWidget(new QLabel(labels[i], group), i % 2, (i / 2) * 2);
        grid->addWidget(values_[i], i % 2, (i / 2) * 2 + 1);
    }
    auto* buttons = new QHBoxLayout;
    for (auto [id, text] : {std::pair{int(kToday), "Find Next Slot &Today"},
                            std::pair{int(kNextDay), "Find Next Slot &Next Day"},
                            std::pair{int(kUse), "&Use"}, std::pair{int(kCancel), "&Cancel"}}) {
        auto* b = named(new QPushButton(text, this), id);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, id = id] { done(id); });
        if (id == kUse) b->setDefault(true);
    }
    auto* help = named(new QPushButton("?", this), kHelp);
    buttons->addWidget(help);
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });
    auto* all = new QVBoxLayout(this);
    all->addWidget(group);
    all->addLayout(buttons);
    apply_program_look(this);
}

int AvailableTimeWindow::choose(const SlotOffer& offer) {
    values_[0]->setText(QString::fromStdString(format_date(offer.start_date, rs_)));
    values_[1]->setText(QString::fromStdString(format_date(offer.stop_date, rs_)));
    values_[2]->setText(QString::fromStdString(format_time(offer.start_time, rs_)));
    values_[3]->setText(QString::fromStdString(format_time(offer.stop_time, rs_)));
    // Modal: the main window takes no input until one of the buttons is pressed.
    int r = exec();
    return r == kToday || r == kNextDay || r == kUse ? r : int(kCancel);
}

}  // namespace varnola
