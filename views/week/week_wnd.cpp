#include "views/week/week_wnd.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "dates/caldate.h"
#include "platform/prompter.h"
#include "store/store_ops.h"
#include "views/date_drop.h"
#include "views/status_notice.h"
#include "views/view_messages.h"

namespace varnola {

WeekWnd::WeekWnd(ViewState& state, QObject* container, QWidget* parent)
    : QWidget(parent), state_(state), container_(container) {
    setObjectName(QString::number(kId));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::ClickFocus);
    data_.monday = week_monday(state.current);
}

void WeekWnd::load_week_of(CalDate day) {
    data_ = WeekData{};
    if (!is_valid_date(day)) return;
    load_week(state_, week_monday(day), true, data_);
    data_.monday = week_monday(day);
    update();
    // An empty week that could not be read must not pass for a week without Activities: told
    // once per load, after the page has been drawn; the next load tries again. Loads that fail
    // while the message waits to be shown or is open add no second one.
    if (const std::string failed = week_load_failure_text(data_);
        !failed.empty() && !failure_told_) {
        failure_told_ = true;
        // The same failure reported meanwhile by another reader of the set (the alarms' at
        // the start) was the user's one box about it.
        QTimer::singleShot(0, this, [this, failed, reported = store_failures_reported()] {
            if (!store_failure_reported_since(reported, failed))
                message_box(this, failed, error_title(), mb::kOk | mb::kIconStop);
            failure_told_ = false;
        });
    }
    if (const std::string skipped = week_load_skipped_text(data_); !skipped.empty())
        show_status_notice(skipped);
}

bool WeekWnd::fits(QSize size) const {
    const QRect xxx = QFontMetrics(state_.look.week_day_of_week).boundingRect("XXX");
    return size.width() / 9 >= xxx.width() && size.height() / 9 >= xxx.height();
}

QString WeekWnd::week_start_text() const {
    return QStringLiteral("%1/%2/%3")
        .arg(data_.monday.month)
        .arg(data_.monday.day)
        .arg(data_.monday.year);
}

QStringList WeekWnd::visible_texts() const {
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&image);
    return paint_week(p, rect(), week_picture_of(state_, data_));
}

std::optional<CalDate> WeekWnd::day_at(QPoint p) const {
    if (!rect().contains(p)) return std::nullopt;
    return date_plus_days(data_.monday, week_day_at(rect(), p));
}

bool WeekWnd::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    switch (m->message()) {
        case kSetWeekStart:
            data_.monday = date_from_value(uint32_t(m->w()));
            update();
            return true;
        case msg::kDateDropBlock: {
            const auto day = day_at(QPoint(int(m->w()), int(m->l())));
            if (day) {
                DateDropBlock b = DateDropBlock::whole_day(*day);
                b.kind = DateDropBlock::kKindWeekDay;
                m->set_reply(make_payload(b));
            }
            m->set_result(day ? 1 : 0);
            return true;
        }
        default:
            return QWidget::event(e);
    }
}

void WeekWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), state_.look.week_background);
    paint_week(p, rect(), week_picture_of(state_, data_));
}

void WeekWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !container_) return;
    const auto day = day_at(e->position().toPoint());
    if (!day) return;
    send_message(container_, msg::kPressOnDay, 0, 0,
                 make_payload(DayPress{this, e->globalPosition().toPoint(), *day}));
}

void WeekWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    const auto day = day_at(e->position().toPoint());
    if (!day) return;
    // As on a month grid: the current date, and the start or the end of the selection.
    state_.current = *day;
    if (e->button() == Qt::RightButton) {
        state_.selection_end = *day;
    } else {
        if (state_.selection_start == state_.selection_end) state_.selection_end = *day;
        state_.selection_start = *day;
    }
    if (date_value(state_.selection_end) < date_value(state_.selection_start))
        state_.selection_end = state_.selection_start;
    repaint();
    if (container_) post_message(container_, msg::kSelectionChanged);
}

void WeekWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const auto day = day_at(e->position().toPoint());
    if (!day) return;
    state_.current = *day;
    if (container_) post_message(container_, msg::kOpenDayList, msg::kDayListOfCurrentDate);
}

}  // namespace varnola
