#pragma once
// "DAYSVIEWCLASS": the Day view. The Activities of the selected range as an Activity list,
// beside a small month grid (801) on which a left click sets the start of the range and a
// right click its end; a title band naming the range; type boxes and the Edit, Done and
// Delete buttons; a splitter between list and grid.

#include <QWidget>

#include "views/activity_list_box.h"
#include "views/calendar_state.h"

class QCheckBox;
class QPushButton;

namespace varnola {

class CalendarWnd;
class TabSetWnd;

// "%s %d %d" for one day (January 5 1993); "%s %d, %d To %s %d, %d" for a range.
QString day_view_title(CalDate from, CalDate to);

// Where the Day view's parts go in a view of W × H with the list share and grid share in
// percent; a type box is as wide as its text needs (box_widths), at least 70.
struct DayViewLayout {
    bool visible = true;       // false when H <= 132
    bool grid_visible = true;  // false when W - L <= 160
    int split_x = 0;           // L
    QRect header;
    QRect list;
    QRect grid;
    QRect boxes[3];
    QRect buttons[3];
};
DayViewLayout day_view_layout(QSize size, int list_share, int grid_share,
                              const int* box_widths = nullptr);

class DayView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QStringList rows READ rows)
    Q_PROPERTY(bool gridVisible READ grid_visible)
    Q_PROPERTY(int listShare READ list_share)

  public:
    enum Id : int {
        kList = 800,
        kGrid = 801,
        kEdit = 802,
        kDone = 803,
        kDelete = 804,
        kSchedule = 806,
        kToDo = 807,
        kEvent = 808,
        kHeader = 812,
    };
    // Messages it answers.
    enum Msg : int { kFill = 1025, kReload = 1026, kListFontChanged = 1027 };
    static constexpr int kTitleHeight = 28;

    // REQUIRES: state, container and hooks outlive the view. The grid's clicks and presses
    // go to the container (1052, 1056). Loads the list at once.
    DayView(ViewState& state, QObject* container, const ListActionHooks* hooks, QWidget* parent);

    // 1026: the range and type filter from the state, own and others from the filter; the
    // grid's marks of the current month from the same pass; then the rows.
    void reload();
    // The list for the state's selection (1052).
    void reload_range();
    // The grid shows the current date's month.
    void show_current_month();
    void lay_out();

    CalendarWnd* grid() const { return grid_; }
    ActivityListBox* list() const { return list_; }
    QString window_class() const { return QStringLiteral("DAYSVIEWCLASS"); }
    QString title() const { return title_; }
    QStringList rows() const { return list_->row_lines(); }
    bool grid_visible() const;
    int list_share() const { return list_share_; }

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void fill();
    void follow_selection();
    void type_box_toggled();
    void run_action(int which);
    ListRequest request_from_state() const;

    ViewState& state_;
    QObject* container_;
    const ListActionHooks* hooks_;
    int list_share_ = 65;
    int grid_share_ = 80;
    int split_x_ = 0;
    bool dragging_ = false;
    int drag_x_ = 0;
    QString title_;
    QCheckBox* boxes_[3] = {};
    TabSetWnd* header_ = nullptr;
    ActivityListBox* list_ = nullptr;
    QPushButton* buttons_[3] = {};
    CalendarWnd* grid_ = nullptr;
};

}  // namespace varnola
