#pragma once
// The ToDo list ("TopListWnd" of kind 1): the user's own ToDos from 1 January 1900 to today,
// done ones included, in the Activity list's order. A ToDo dated before the reference date (today
// when a list window was last made) is drawn red, a done one struck through. Close, Done, Edit,
// Delete and WorkLinks act on the selected row; the rows are snapshots of occurrences and
// every action re-reads the stored record by its serial.

#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "views/activity_list.h"
#include "views/activity_list_box.h"
#include "views/calendar_state.h"
#include "views/date_drop.h"

class QPushButton;

namespace varnola {

// How one ToDo row is drawn, from the row's top: the start date from x = 10, the priority
// letter from 85, the description from 110; red before the reference date (also when
// highlighted), else black or white on the highlight; a done one struck through in the
// same colour from 5 to the right edge − 5; a light grey line along the bottom.
struct ToDoRowLook {
    QFont font;
    QColor background{255, 255, 255};  // "Popup List - Background"
    QColor highlight{0, 0, 128};
};
void paint_todo_row(QPainter& p, const QRect& row, const TaskRecord& rec, CalDate reference,
                    bool highlighted, const ToDoRowLook& look, const RegionalSettings& regional);
// The three texts of a row: date, priority letter, description.
std::array<QString, 3> todo_row_texts(const TaskRecord& rec, const RegionalSettings& regional);
// True when the row is drawn red: its start date lies before the reference date.
bool todo_overdue(const TaskRecord& rec, CalDate reference);

// The request the ToDo list loads: the user's own ToDos from 1 January 1900 to today, with
// no pass over the Activities the user assigned to others (bit 0x10 is left out of the
// request's filter; the program-wide type filter is not touched).
ListRequest todo_list_request(const ViewState& state);

class ToDoListWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(int kind READ kind)
    Q_PROPERTY(QStringList rows READ rows)
    Q_PROPERTY(QString rowLooks READ row_looks)
    Q_PROPERTY(QString referenceDate READ reference_text)
    Q_PROPERTY(QString selectedSerial READ selected_serial)

  public:
    static constexpr int kKind = 1;
    static constexpr int kList = 100;
    static constexpr int kClose = 2;
    static constexpr int kDone = 19;
    static constexpr int kEdit = 20;
    static constexpr int kDelete = 21;
    static constexpr int kWorkLinks = 22;
    static constexpr int kWidth = 335;
    static constexpr int kHeight = 250;
    static constexpr int kRoomBelow = 32;

    // REQUIRES: state, container and hooks outlive the window. `reference` is the date before
    // which rows are red. The window is a top-level popup owned by owner.
    ToDoListWnd(ViewState& state, QWidget* container, const ListActionHooks* hooks,
                CalDate reference, QWidget* owner);
    ~ToDoListWnd() override;

    // Message 1027: loads and fills the rows (string 2049 once when the list is full);
    // returns the number of rows.
    int fill();
    // Places the window at the owner's right edge − 200, kept on the screen `area`.
    void place_by(const QRect& owner_frame, const QRect& area);

    // Opens the work slate of the stored copy with this serial (unset: WorkLinks stays
    // disabled).
    std::function<void(uint32_t serial)> open_slate;

    QString window_class() const { return QStringLiteral("TopListWnd"); }
    int kind() const { return kKind; }
    QStringList rows() const;
    QString row_looks() const;
    QString reference_text() const;
    QString selected_serial() const;
    CalDate reference() const { return reference_; }
    const std::vector<TaskRecord>& records() const { return load_.records; }
    QListWidget* list() const { return list_; }
    // The selected row, or -1.
    int selected_row() const;
    ToDoRowLook row_look() const;
    // Takes the list background from the live look again (colour element 964 changed).
    void apply_look();

    // The actions on a row, as the buttons run them.
    void run_done(int row);
    void run_edit(int row);
    void run_delete(int row);
    void run_work_links(int row);

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

  private:
    void lay_out();
    void update_buttons();
    const TaskRecord* record_at(int row) const;
    void reload_views();
    template <class F>
    void disabled_while(F&& f);

    ViewState& state_;
    QPointer<QWidget> container_;
    const ListActionHooks* hooks_;
    CalDate reference_;
    ListLoad load_;
    QListWidget* list_;
    QPushButton* close_;
    QPushButton* done_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* work_links_;
};

// The pictures of the two list windows' minimised icons: 207 the ToDo list, 208 the Resource
// List.
QIcon list_window_icon(int number);

}  // namespace varnola
