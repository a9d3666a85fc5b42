#pragma once
// "WeekWnd" (child 200 of the view container): the week of the current date as a page of a
// paper diary. Presses, releases and double clicks on its boxes act as on the days of a
// month grid.

#include <QWidget>
#include <optional>

#include "views/calendar_state.h"
#include "views/week/week_data.h"
#include "views/week/week_paint.h"

namespace varnola {

class WeekWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QString weekStart READ week_start_text)
    Q_PROPERTY(QStringList visibleTexts READ visible_texts)
    Q_PROPERTY(int entryCount READ entry_count)

  public:
    static constexpr int kId = 200;
    enum Msg : int { kSetWeekStart = 1025 };

    // REQUIRES: state and container (which receives 1056, 1052 and 1039) outlive the view.
    WeekWnd(ViewState& state, QObject* container, QWidget* parent);

    // The week of `day`: its Monday, the entries loaded afresh; repaints. Shows the store's
    // message when the set could not be read, and on the status line how many records were
    // skipped.
    void load_week_of(CalDate day);
    const WeekData& data() const { return data_; }
    // Hidden while a ninth of the width or height is smaller than "XXX" in the heading font.
    bool fits(QSize size) const;

    QString window_class() const { return QStringLiteral("WeekWnd"); }
    QString week_start_text() const;
    // "Monday: text" for every entry drawn at the present size, in drawing order.
    QStringList visible_texts() const;
    int entry_count() const { return int(data_.entries.size()); }
    std::optional<CalDate> day_at(QPoint p) const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    ViewState& state_;
    QObject* container_;
    WeekData data_;
    bool failure_told_ = false;  // a load's failure message is waiting or open
};

}  // namespace varnola
