#pragma once
// "CalendarsWnd": the view container. Owns the program-wide calendar state, the active view
// and the Month view grid, answers the program-wide messages, and carries out the view,
// navigation, Current Day, Goto Date and Create commands.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "views/activity_list_box.h"
#include "views/calendar_state.h"
#include "views/date_drop.h"
#include "views/day_box.h"
#include "views/view_messages.h"

class QDialog;

namespace varnola {

class CalendarWnd;
class ChartView;
class DayView;
class QuarterView;
class ResourceListWnd;
class ToDoListWnd;
class DayListWnd;
class VcrToolWnd;
class WeekWnd;
class YearView;

class ViewContainer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(int viewMode READ view_mode)
    Q_PROPERTY(QString currentDate READ current_date_text)
    Q_PROPERTY(QString selection READ selection_text)
    Q_PROPERTY(QString preparedRecord READ prepared_record_text)
    Q_PROPERTY(QString preparedResources READ prepared_resources_text)
    Q_PROPERTY(QString selectedResources READ selected_resources_text)

  public:
    static constexpr int kHoldMs = 500;

    explicit ViewContainer(ViewState state, QWidget* parent = nullptr);
    ~ViewContainer() override;

    ViewState& state() { return state_; }
    const ViewState& state() const { return state_; }
    CalendarWnd* month_grid() const { return month_; }
    // The Day view while it is active; the Week view once it was entered.
    DayView* day_view() const { return day_; }
    WeekWnd* week_view() const { return week_; }
    // The Chart view while it is active.
    ChartView* chart_view() const { return chart_; }
    // The Quarter view's grids (always there); the Year view while it is active.
    QuarterView* quarter_view() const { return quarter_.get(); }
    YearView* year_view() const { return year_.get(); }
    // What the Edit, Done and Delete buttons of the Day view run (the shell connects them).
    ListActionHooks list_actions;
    int view_mode() const { return state_.view; }

    // A new navigation bar with the standard buttons, its commands going to command().
    VcrToolWnd* make_navigation_bar(bool floating);

    // 1504, 1505..1510, 1511..1513, 1520, 1521, 1526, 1552, 1588..1591; false for other
    // numbers.
    bool command(int number);
    void switch_view(int view);   // message 1044
    void navigate(int command);   // 1588..1591
    void current_day();           // 1504
    void goto_date(CalDate day);  // what "&Ok" of dialog 2054 does
    void run_goto_date();         // 1526
    // What 1045 does; month_value (a date value naming a month) narrows the Quarter view's
    // reload to the grids showing that month.
    void reload_views(uint32_t month_value = 0);
    void set_resource_filter(uint8_t filter);

    // New Activities: the prepared record is kept for the Activity dialogs (on_prepared).
    void prepare_from_block(const DateDropBlock& block, NewKind kind);
    const std::optional<PreparedActivity>& prepared() const { return prepared_; }
    std::function<void(const PreparedActivity&)> on_prepared;

    // Pastes the clipboard's Activity onto the day by the paste rules and reloads the views;
    // false when the clipboard holds none or the rules refuse it (nothing is stored then).
    bool paste_at(CalDate day);

    DayBox* day_box() const { return day_box_; }
    // A choice in the day list popup. Cut, copy and paste go through the clipboard here;
    // the edit dialog and the work slate are handed to on_day_box_choice.
    void day_box_chosen(const DayBoxEntry& entry, DayBoxAction action, CalDate day);
    std::function<void(const DayBoxEntry&, DayBoxAction, CalDate)> on_day_box_choice;
    // Runs a modal dialog (the main window sets its help context); exec() when unset.
    std::function<int(QDialog&, int help_context)> run_modal;
    // The Go To menu items 1588..1591 get new texts (no shortcut text) on view changes.
    std::function<void(int command, const QString& text)> relabel;
    std::function<void(int view)> on_view_changed;
    // Where the ResourceFilter is toggled ("&Self", "&Resources"); read on every reload.
    std::function<uint8_t()> filter_source;

    // Command 1514: opens the Resource List beside owner's right edge, or raises the open one.
    void open_resource_list();
    ResourceListWnd* resource_list() const;
    // Command 1515: opens the ToDo list beside owner's right edge, or raises the open one.
    void open_todo_list();
    ToDoListWnd* todo_list() const;
    // Message 1039: opens the day list window (for the selection range, or the current date
    // alone when a day was double-clicked), or moves the open one to the current date.
    void open_day_list(bool for_current_date);
    DayListWnd* day_list() const;
    // Today at the moment a list window (either kind) was last made: ToDos before it are red.
    CalDate list_reference_date() const { return list_reference_; }
    // A menu item is checked or unchecked (1514 while the Resource List is open).
    std::function<void(int command, bool checked)> check_menu;
    std::function<void(int context)> show_help;
    // Makes a modeless window's help context current (true) or takes it back (false): the
    // day list window's while it is made and while it is the active window.
    std::function<void(int context, bool current)> modeless_help;
    // The status line shows the help of control or command `number` (0 clears it).
    std::function<void(int number)> status_help;
    // The Chart's name menu asks for a series' report (its serial, the charted rows).
    std::function<void(uint32_t serial, const std::vector<uint32_t>& rows)> on_series_report;

    QString window_class() const { return QStringLiteral("CalendarsWnd"); }
    QString current_date_text() const;
    QString selection_text() const;
    QString prepared_record_text() const;
    QString prepared_resources_text() const;
    QString selected_resources_text() const;

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

  private:
    void lay_out();
    void show_current_month();
    void hold_elapsed();
    void enter_view(int view);
    void leave_view(int view);
    // The active view shows the current date (after a navigation, Current Day, Goto Date).
    void show_current_date();

    ViewState state_;
    CalendarWnd* month_;
    DayView* day_ = nullptr;  // a child, deleted on leaving the Day view
    WeekWnd* week_ = nullptr;
    ChartView* chart_ = nullptr;  // a child, deleted on leaving the Chart view
    std::unique_ptr<QuarterView> quarter_;
    std::unique_ptr<YearView> year_;  // made on entering the Year view, gone on leaving it
    QPointer<VcrToolWnd> bar_;        // the navigation bar: the zoom buttons come and go
    void update_zoom_buttons(bool can_in, bool can_out, bool offered);
    QTimer hold_;
    std::optional<DayPress> pending_press_;
    QPointer<DayBox> day_box_;
    std::optional<PreparedActivity> prepared_;
    QPointer<ResourceListWnd> resource_list_;
    QPointer<ToDoListWnd> todo_list_;
    QPointer<DayListWnd> day_list_;
    CalDate list_reference_;
    // The owner of a new list window, and where it may stand.
    QWidget* list_owner() const;
    QRect screen_area() const;
};

}  // namespace varnola
