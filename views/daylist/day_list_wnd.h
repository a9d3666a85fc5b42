#pragma once
// The day list window (dialog 2036): a modeless, resizable window listing the Activities of
// one day or of a range of days as an Activity list, with boxes choosing the types and whose
// Activities are listed, and Close, Edit, Done and Delete. At most one exists (the view
// container keeps it); a double click on a day moves it there instead of opening another.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "views/activity_list.h"
#include "views/activity_list_box.h"
#include "views/calendar_state.h"

class QCheckBox;
class QPushButton;

namespace varnola {

class GroupBox3D;
class TabSetWnd;

// The caption: "%s %d %d" (month name, day, year) for one day, else
// "%s %d %d TO %s %d %d" for the first and the last day.
QString day_list_caption(CalDate from, CalDate to);

// Where the parts of a window of client size W × H go. The header and the list keep their
// left margin and grow with the width; the list grows with the height; the group box, its
// boxes and the buttons keep their places counted from the bottom.
struct DayListLayout {
    QRect header;
    QRect list;
    QRect group;
    QRect boxes[5];    // Schedules, ToDos, Events, Self, Resources
    QRect buttons[5];  // Close, Edit, Done, Delete, ?
};
// box_widths: what each box's text needs (none: the smallest, 50).
DayListLayout day_list_layout(QSize client, const int* box_widths = nullptr);

// The ids of the text menu of the list (right button): Cut, Copy, Paste.
namespace day_list_menu {
constexpr int kCut = 1;
constexpr int kCopy = 2;
constexpr int kPaste = 3;
}  // namespace day_list_menu

class DayListWnd : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QStringList rows READ rows)
    Q_PROPERTY(QString range READ range_text)
    Q_PROPERTY(QString selectedSerial READ selected_serial)
    Q_PROPERTY(int typeFilter READ type_filter)
    Q_PROPERTY(int helpContext READ help_context)

  public:
    static constexpr int kDialogNumber = 2036;
    static constexpr int kHelpContext = 2036;
    enum Id : int {
        kList = 800,
        kClose = 801,
        kEdit = 802,
        kDone = 803,
        kDelete = 804,
        kGroup = 805,
        kSchedules = 806,
        kToDos = 807,
        kEvents = 808,
        kSelf = 809,
        kResources = 810,
        kHeader = 812,
        kHelp = 10,
    };
    enum Msg : int { kFill = 1025, kReload = 1026 };
    static constexpr QSize kInitialSize{440, 320};
    static constexpr QSize kSmallest{440, 200};

    // REQUIRES: state, container and hooks outlive the window. Loads `request` (its
    // Resource is the user) and shows its rows; nothing is selected.
    DayListWnd(ViewState& state, QObject* container, const ListActionHooks* hooks,
               const ListRequest& request, QWidget* owner);
    ~DayListWnd() override;

    // 1026 on a selection change: the range becomes the selection, the type filter the
    // program-wide one; own and others stay as the boxes say.
    void reload_for_selection();
    // A data change (1045): the same range and choices loaded again.
    void reload();
    // "Move to a date": that day alone, with the boxes' choices.
    void move_to(CalDate day);

    // Pastes the clipboard's Activity onto a day; false when nothing was pasted.
    std::function<bool(CalDate day)> paste;
    std::function<void(int context)> show_help;
    // Told when the window becomes the active one (true) and when it stops being it or goes
    // (false): its help context is current while it is active, so F1 there asks for its page.
    std::function<void(bool active)> on_active;

    ActivityListBox* list() const { return list_; }
    const ListRequest& request() const { return list_->request(); }
    QString window_class() const { return QStringLiteral("DAYVIEWWND"); }
    QStringList rows() const { return list_->row_lines(); }
    QString range_text() const;
    QString selected_serial() const;
    int type_filter() const { return list_->request().type_filter; }
    int help_context() const { return kHelpContext; }
    // The record of the selected row, or none (a row that only has the focus frame is not
    // selected).
    const TaskRecord* selected_record() const;

    // The list's text menu at a screen point; its actions, as the menu runs them.
    void open_menu(QPoint screen);
    void cut_selected();
    void copy_selected();
    void paste_here();

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void load(const ListRequest& request);
    void fill();
    void update_buttons();
    void run_action(int which);
    void type_box_toggled();
    void whose_box_toggled();
    void lay_out();
    // The block of the selected Activity for the clipboard when the user both holds and
    // assigned it, else none.
    bool may_take_to_clipboard(const TaskRecord& rec) const;

    ViewState& state_;
    QObject* container_;
    const ListActionHooks* hooks_;
    TabSetWnd* header_;
    ActivityListBox* list_;
    GroupBox3D* group_;
    QCheckBox* boxes_[5];
    QPushButton* buttons_[5];
    int restore_top_ = -1;  // the first visible row to put back after the next load
};

}  // namespace varnola
