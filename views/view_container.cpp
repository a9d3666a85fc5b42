/*
 * Hosts the six calendar views, one active at a time, over a single shared ViewState, and routes
 * commands, messages and mouse holds to the active one. View commands are posted to the container,
 * and switch_view() then leaves the old view and enters the new one. Date commands change the
 * current date and move the view to it, while changed records reach the screen through
 * reload_views(), mostly by a posted kReloadAll. The resource, to-do and day lists are windows of
 * their own that read the same state. A press on a day waits in pending_press_ until the hold
 * timer opens the day popup or a release cancels it.
 */
#include "views/view_container.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "controls/goto_date_dialog.h"
#include "controls/look.h"
#include "dates/caldate.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/activity_clipboard.h"
#include "store/system_clipboard.h"
#include "views/chart/chart_view.h"
#include "views/day/day_view.h"
#include "views/daylist/day_list_wnd.h"
#include "views/lists/resource_list_wnd.h"
#include "views/lists/todo_list_wnd.h"
#include "views/month/calendar_wnd.h"
#include "views/vcr_tool_wnd.h"
#include "views/week/week_wnd.h"
#include "views/year/quarter_view.h"
#include "views/year/year_view.h"

namespace varnola {
namespace {

// command() computes with these numbers: the view commands run from 1505 to 1510 for views 1 to 6,
// and the three commands for new Activities index a table, so both runs must stay consecutive and
// in order.
enum : int {
    kCurrentDay = 1504,
    kFirstView = 1505,
    kLastView = 1510,
    kNewToDo = 1511,
    kNewSchedule = 1512,
    kNewEvent = 1513,
    kZoomIn = 1520,
    kZoomOut = 1521,
    kGotoDate = 1526,
    kZoomToSelection = 1552,
    kPrevYear = 1588,
    kPrevMonth = 1589,
    kNextMonth = 1590,
    kNextYear = 1591,
};

// The zoom buttons' faces: a lens with a plus or a minus.
QPixmap zoom_face(bool in) {
    QPixmap pm(32, 16);
    // The bar fills its cells with the same light grey, so the face shows no box around the lens.
    pm.fill(kLightGrey);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlack, 1.5));
    p.drawEllipse(QRectF(10, 1.5, 11, 11));
    p.drawLine(QPointF(19.5, 11), QPointF(23.5, 15));
    p.drawLine(QPointF(12.5, 7), QPointF(18.5, 7));
    if (in) p.drawLine(QPointF(15.5, 4), QPointF(15.5, 10));
    return pm;
}

QString date_text(CalDate d) {
    return QStringLiteral("%1/%2/%3").arg(d.month).arg(d.day).arg(d.year);
}

}  // namespace

ViewContainer::ViewContainer(ViewState state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setObjectName("CalendarsWnd");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    pal.setColor(QPalette::WindowText, kBlack);
    setPalette(pal);
    // An empty selection starts with the user's own id.
    if (state_.selected_resources.empty()) state_.selected_resources.push_back(state_.user);
    // The Month and Quarter views are made once here and only hidden when left; the others are
    // made when they are entered.
    month_ = new CalendarWnd(kMonthViewGridId, grid_style::kMonthViewGrid, state_, this, this);
    month_->hide();
    // The filter is how a button release over the grid reaches eventFilter() and cancels a pending
    // hold.
    month_->installEventFilter(this);
    quarter_ = std::make_unique<QuarterView>(state_, this);
    for (int i = 0; i < 3; ++i) quarter_->grid(i)->installEventFilter(this);
    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, &ViewContainer::hold_elapsed);
    // A number no view has starts the Month view, and that is the view the run then reports
    // and keeps.
    const int first = view_or_month(state_.view);
    // Entered directly and not through switch_view(), so there is no old view to leave and no
    // report through on_view_changed.
    state_.view = 0;
    enter_view(first);
}

ViewContainer::~ViewContainer() {
    // The container goes with the main window, which is half gone by now: a list closing
    // below must not reach it to uncheck its menu item.
    check_menu = nullptr;
    modeless_help = nullptr;
    // The lists read this container's state: they go first.
    delete resource_list_.data();
    delete todo_list_.data();
    delete day_list_.data();
    year_.reset();
}

VcrToolWnd* ViewContainer::make_navigation_bar(bool floating) {
    // Made without a parent, so whoever called places it. From here on bar_ names this bar, and
    // the zoom buttons go to it.
    auto* bar = new VcrToolWnd(floating);
    bar->add_standard_buttons();
    bar->on_command = [this](int c) { command(c); };
    bar_ = bar;
    // A bar made while the chart is active has missed the chart's earlier reports, so the zoom
    // state is sent once more to give it its zoom buttons.
    if (chart_)
        chart_->on_zoom_state(chart_->model().can_zoom_in(), chart_->model().can_zoom_out(),
                              !chart_->model().snap);
    return bar;
}

// Returns true for each number handled here, even when nothing comes of it, such as a zoom without
// a chart; false tells the caller the number belongs elsewhere.
bool ViewContainer::command(int number) {
    switch (number) {
        case kCurrentDay:
            current_day();
            return true;
        case kGotoDate:
            run_goto_date();
            return true;
        case kZoomIn:
        case kZoomOut:
            // A function key may send these in Snap mode, where the hours are fixed.
            if (chart_ && !chart_->model().snap) chart_->command(number);
            return true;
        case kZoomToSelection:
            // Unlike the two zoom steps this one is passed on in Snap mode as well.
            if (chart_) chart_->command(number);
            return true;
        case kPrevYear:
        case kPrevMonth:
        case kNextMonth:
        case kNextYear:
            navigate(number);
            return true;
        case kNewToDo:
        case kNewSchedule:
        case kNewEvent: {
            const NewKind kinds[] = {NewKind::ToDo, NewKind::Schedule, NewKind::Event};
            // The table follows the command order: 1513 - 1511 = 2 gives Event.
            prepare_from_block(DateDropBlock::whole_day(state_.current), kinds[number - kNewToDo]);
            return true;
        }
        default:
            if (number >= kFirstView && number <= kLastView) {
                const int view = number - kFirstView + 1;
                // Command 1508 gives 1508 - 1505 + 1 = view 4. The switch is posted so that it
                // runs after the sender's handler has returned, since leaving the Day or Chart
                // view deletes its widgets.
                if (view != state_.view)
                    post_message(this, msg::kSwitchView, view);
                return true;
            }
            return false;
    }
}

void ViewContainer::switch_view(int view) {
    const int old = state_.view;
    if (view == 0) {
        // Leaves the active view for a moment (to be entered afresh by the next switch);
        // the views' owner is not told, so 0 is never what gets stored.
        leave_view(old);
        state_.view = 0;
        return;
    }
    // Anything outside 1 to 6 is dropped before the old view is touched.
    if (view < 1 || view > 6) return;
    if (view != old) leave_view(old);
    if (relabel) {
        // In the Week view the month keys step a week and the year keys a month, so the labels
        // come from strings 806 to 809. Elsewhere they come from 808 to 811: strings 808 and 809
        // label the year keys in the Week view and the month keys in the others.
        if (view == int(ViewMode::Week)) {
            for (int i = 0; i < 4; ++i)
                relabel(std::array{kNextMonth, kPrevMonth, kNextYear, kPrevYear}[i],
                        QString::fromStdString(load_string(806 + i)));
        } else if (old == int(ViewMode::Week) || view == int(ViewMode::Year)) {
            for (int i = 0; i < 4; ++i)
                relabel(std::array{kNextMonth, kPrevMonth, kNextYear, kPrevYear}[i],
                        QString::fromStdString(load_string(808 + i)));
        }
    }
    // Switching to the view already active builds nothing anew, yet on_view_changed is still
    // called below.
    if (view != old) enter_view(view);
    update();
    if (on_view_changed) on_view_changed(view);
}

// View 0 matches no branch, so the switch that follows switch_view(0) has nothing left to take
// down.
void ViewContainer::leave_view(int view) {
    if (view == int(ViewMode::Month)) month_->hide();
    if (view == int(ViewMode::Quarter)) quarter_->hide();
    // The Year grids and their fonts are made again on the next entry.
    if (view == int(ViewMode::Year)) year_.reset();
    // The Day view lives only while it is active; the Week view is kept hidden.
    if (view == int(ViewMode::Day) && day_) {
        // Forgotten first: its grid's last events reach the event filter while it goes.
        DayView* day = day_;
        day_ = nullptr;
        delete day;
    }
    if (view == int(ViewMode::Week) && week_) week_->hide();
    if (view == int(ViewMode::Chart) && chart_) {
        // Forgotten first: its children's last events must not reach a view half gone.
        ChartView* chart = chart_;
        chart_ = nullptr;
        delete chart;
        // Without a chart the zoom buttons have nothing to act on, so the bar goes back to its
        // four arrows.
        update_zoom_buttons(false, false, false);
    }
}

// Can be called again and again: a button is inserted only when it is missing, and its enabled
// state is set afterwards because a button has to exist to take it.
void ViewContainer::update_zoom_buttons(bool can_in, bool can_out, bool offered) {
    if (!bar_) return;
    if (!offered) {
        bar_->remove_button(kZoomIn);
        bar_->remove_button(kZoomOut);
        bar_->set_per_row(4);
        return;
    }
    // Positions 2 and 3 put the zoom buttons in the middle: previous year, previous month, zoom
    // in, zoom out, next month, next year. Zoom in has to go first for both to land there.
    if (!bar_->has_button(kZoomIn)) bar_->insert_button(kZoomIn, 2, zoom_face(true));
    if (!bar_->has_button(kZoomOut)) bar_->insert_button(kZoomOut, 3, zoom_face(false));
    // The zoom buttons join the arrows in one row.
    bar_->set_per_row(bar_->button_count());
    bar_->set_button_enabled(kZoomIn, can_in);
    bar_->set_button_enabled(kZoomOut, can_out);
}

void ViewContainer::enter_view(int view) {
    // Set before anything else, because lay_out() picks the view to place by this value.
    state_.view = view;
    if (view == int(ViewMode::Month)) {
        lay_out();
        show_current_month();
        month_->show();
        // The keys go to the grid, so the view is worked without the mouse from the start.
        month_->setFocus();
    } else if (view == int(ViewMode::Quarter)) {
        lay_out();
        quarter_->go_to(state_.current, false);
        quarter_->show();
    } else if (view == int(ViewMode::Year)) {
        year_ = YearView::create(state_, this);
        // When create() returns nothing the Year view is active but blank, which is why the other
        // uses of year_ test it first.
        if (year_) {
            for (int i = 0; i < 12; ++i) year_->grid(i)->installEventFilter(this);
            lay_out();
            year_->go_to(state_.current);
            year_->show();
        }
    } else if (view == int(ViewMode::Day)) {
        day_ = new DayView(state_, this, &list_actions, this);
        day_->grid()->installEventFilter(this);
        // This also shows the new view: lay_out() sets its visibility by the height available.
        lay_out();
    } else if (view == int(ViewMode::Week)) {
        // Made on the first entry and kept, so the event filter is installed only once.
        if (!week_) {
            week_ = new WeekWnd(state_, this, this);
            week_->installEventFilter(this);
        }
        lay_out();
        week_->load_week_of(state_.current);
    } else if (view == int(ViewMode::Chart)) {
        try {
            chart_ = new ChartView(state_, this, this);
        } catch (const std::bad_alloc&) {
            // The children made so far went with the half-made view; the view stays empty.
            chart_ = nullptr;
            message_box(this, load_string(540), error_title(), mb::kOk | mb::kIconStop);
            // Leaves the Chart view active with chart_ null; the code that reaches for the chart
            // tests the pointer for this case.
            return;
        }
        // The callbacks are set after the constructor has run, so nothing the chart works out
        // while being made can arrive through them. That is why the zoom buttons are set by hand
        // at the end of this branch.
        chart_->on_zoom_state = [this](bool can_in, bool can_out, bool offered) {
            update_zoom_buttons(can_in, can_out, offered);
        };
        chart_->on_hover_help = [this](int number) {
            if (status_help) status_help(number);
        };
        chart_->on_series_report = [this](uint32_t serial, const std::vector<uint32_t>& rows) {
            if (on_series_report) on_series_report(serial, rows);
        };
        // eventFilter() knows the chart's area by the same object name, so the two must change
        // together.
        if (auto* area = chart_->findChild<QWidget*>("902")) area->installEventFilter(this);
        chart_->setGeometry(rect());
        chart_->show();
        update_zoom_buttons(chart_->model().can_zoom_in(), chart_->model().can_zoom_out(),
                            !chart_->model().snap);
    }
}

// Moves the active view to the current date. In the Month view this changes the month and repaints
// without a reload, so callers who change the date post kReloadAll or, like navigate(), reload the
// grid themselves. With no view active the hidden Month grid is moved.
void ViewContainer::show_current_date() {
    if (state_.view == int(ViewMode::Month) || state_.view == 0) {
        month_->show_month(CalDate{1, state_.current.month, state_.current.year});
        month_->update();
    } else if (state_.view == int(ViewMode::Quarter)) {
        quarter_->go_to(state_.current, true);
    } else if (state_.view == int(ViewMode::Year)) {
        if (year_) year_->go_to(state_.current);
    } else if (state_.view == int(ViewMode::Day) && day_) {
        day_->show_current_month();
    } else if (state_.view == int(ViewMode::Week) && week_) {
        week_->load_week_of(state_.current);
    } else if (state_.view == int(ViewMode::Chart) && chart_) {
        chart_->go_to(state_.current);
    }
}

void ViewContainer::show_current_month() {
    month_->show_month(CalDate{1, state_.current.month, state_.current.year});
    month_->reload();
    month_->update();
}

void ViewContainer::navigate(int c) {
    // The step is tried on a copy, so one that is refused leaves the current date as it was.
    CalDate d = state_.current;
    bool stepped = false;
    if (state_.view == int(ViewMode::Week)) {
        // The week steps by seven days for the month keys and by a month for the year keys.
        stepped = c == kPrevYear    ? step_date(d, 0, -1, 0)
                  : c == kPrevMonth ? step_date(d, -7, 0, 0)
                  : c == kNextMonth ? step_date(d, 7, 0, 0)
                                    : step_date(d, 0, 1, 0);
    } else if (state_.view == int(ViewMode::Month) || state_.view == int(ViewMode::Day) ||
               state_.view == int(ViewMode::Quarter)) {
        stepped = c == kPrevYear    ? step_date(d, 0, 0, -1)
                  : c == kPrevMonth ? step_date(d, 0, -1, 0)
                  : c == kNextMonth ? step_date(d, 0, 1, 0)
                                    : step_date(d, 0, 0, 1);
    } else if (state_.view == int(ViewMode::Year)) {
        // The month keys do nothing in the Year view.
        if (c == kPrevYear || c == kNextYear) stepped = step_date(d, 0, 0, c == kPrevYear ? -1 : 1);
    }
    if (state_.view == int(ViewMode::Chart)) {
        // The chart takes the four commands itself; the current date is not changed here.
        if (chart_) chart_->command(c);
        return;
    }
    // Covers a refused step as well as a key the view has no use for.
    if (!stepped) return;
    // Only the current date moves; the selection stays where it was, unlike in goto_date() and
    // current_day().
    state_.current = d;
    if (state_.view == int(ViewMode::Month)) {
        month_->show_month(CalDate{1, d.month, d.year});
        month_->reload();
        // Paints at once instead of at the next turn of the event loop, so a held button shows
        // each month it passes.
        month_->repaint();
    } else {
        show_current_date();
    }
}

void ViewContainer::current_day() {
    // With the current date already today the selection is left alone too, even when it covers
    // other days.
    if (state_.today == state_.current) return;
    state_.current = state_.selection_start = state_.selection_end = state_.today;
    // The posted reload is handled after this method has moved the view, so it loads the new
    // dates.
    post_message(this, msg::kReloadAll);
    show_current_date();
}

void ViewContainer::goto_date(CalDate day) {
    // Checked before any state changes, so an invalid date leaves the selection and the view as
    // they were.
    if (!is_valid_date(day)) return;
    state_.selection_start = state_.selection_end = day;
    state_.current = day;
    update();
    post_message(this, msg::kReloadAll);
    show_current_date();
}

void ViewContainer::run_goto_date() {
    GotoDateDialog dialog(state_.today, this);
    connect(&dialog, &GotoDateDialog::help_requested, this, [this](int context) {
        if (show_help) show_help(context);
    });
    // A run_modal callback, when set, runs the dialog and also learns its help context; otherwise
    // the dialog runs by itself. Only an accepted dialog moves the date.
    const int result = run_modal ? run_modal(dialog, GotoDateDialog::kHelpContext) : dialog.exec();
    if (result == QDialog::Accepted) goto_date(dialog.date());
}

void ViewContainer::reload_views(uint32_t month_value) {
    // Read before any view reloads, so that the views load with the filter now in force.
    if (filter_source) state_.resource_filter = filter_source();
    if (state_.view == int(ViewMode::Month)) show_current_month();
    // Only the Quarter and Year views are given the month value; the others reload without it.
    if (state_.view == int(ViewMode::Quarter)) quarter_->reload(month_value);
    if (state_.view == int(ViewMode::Year) && year_) year_->reload(month_value);
    if (state_.view == int(ViewMode::Day) && day_) day_->reload();
    if (state_.view == int(ViewMode::Week) && week_) week_->load_week_of(state_.current);
    if (state_.view == int(ViewMode::Chart) && chart_) chart_->reload();
    // The to-do and day lists are brought up to date whichever view is active. The resource list
    // is not: it refills on kResourcesChanged.
    if (todo_list_) send_message(todo_list_, list_msg::kFillToDos);
    if (day_list_) day_list_->reload();
}

void ViewContainer::set_resource_filter(uint8_t filter) {
    state_.resource_filter = filter;
    post_message(this, msg::kReloadAll);
}

void ViewContainer::prepare_from_block(const DateDropBlock& block, NewKind kind) {
    // Kept after the callback so that the text getters below can report it; the next prepared
    // Activity replaces it.
    prepared_ = prepare_new_activity(block, kind, state_);
    if (on_prepared) on_prepared(*prepared_);
}

QString ViewContainer::current_date_text() const { return date_text(state_.current); }

QString ViewContainer::selection_text() const {
    return date_text(state_.selection_start) + "-" + date_text(state_.selection_end);
}

QString ViewContainer::prepared_record_text() const {
    // Empty until the first Activity is prepared.
    if (!prepared_) return QString();
    const TaskRecord::Bytes bytes = encode_task(prepared_->record, TextForm::Plain);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex();
}

QString ViewContainer::prepared_resources_text() const {
    if (!prepared_) return QString();
    QStringList ids;
    // Padded to eight hex digits: an id of 5 is written 0x00000005.
    for (uint32_t r : prepared_->resources) ids << QStringLiteral("0x%1").arg(r, 8, 16, QChar('0'));
    return ids.join(',');
}

QString ViewContainer::selected_resources_text() const {
    QStringList ids;
    for (uint32_t r : state_.selected_resources)
        ids << QStringLiteral("0x%1").arg(r, 8, 16, QChar('0'));
    return ids.join(',');
}

ResourceListWnd* ViewContainer::resource_list() const { return resource_list_; }

void ViewContainer::open_resource_list() {
    constexpr int kResourceListCommand = 1514;
    if (resource_list_) {
        // Raising does not restore a minimised window, so that is done first.
        if (resource_list_->isMinimized()) resource_list_->showNormal();
        resource_list_->raise();
        resource_list_->activateWindow();
        return;
    }
    QWidget* owner = list_owner();
    list_reference_ = state_.today;
    auto* list = new ResourceListWnd(state_, this, owner);
    list->setWindowIcon(list_window_icon(208));
    list->run_modal = run_modal;
    list->show_help = show_help;
    list->place_by(window()->frameGeometry());
    resource_list_ = list;
    // Tied to the list's end rather than to a close command, so the menu item is unchecked however
    // the window goes.
    connect(list, &QObject::destroyed, this, [this] {
        if (check_menu) check_menu(kResourceListCommand, false);
    });
    list->show();
    send_message(list, list_msg::kFillResources, ResourceListWnd::kMasks);
    if (check_menu) check_menu(kResourceListCommand, true);
}

ToDoListWnd* ViewContainer::todo_list() const { return todo_list_; }

QWidget* ViewContainer::list_owner() const {
    // In the Day view an open day list owns the new window, so it stays above that list; otherwise
    // the main window does.
    if (state_.view == int(ViewMode::Day) && day_list_) return day_list_;
    return window();
}

DayListWnd* ViewContainer::day_list() const { return day_list_; }

void ViewContainer::open_day_list(bool for_current_date) {
    state_.current_weekday = day_of_week(state_.current) - 1;
    if (day_list_) {
        // A list already open only moves to the current date: the selection and for_current_date
        // play no part then.
        day_list_->move_to(state_.current);
        day_list_->raise();
        day_list_->activateWindow();
        return;
    }
    ListRequest req;
    req.resource = state_.user;
    // Either the current date alone, as both ends of the range, or the selection from its first to
    // its last day.
    req.from = for_current_date ? state_.current : state_.selection_start;
    req.to = for_current_date ? state_.current : state_.selection_end;
    req.type_filter = state_.config.type_filter;
    req.show_own = req.show_others = true;
    // Its help context is current while it is made (a message of the first load asks for
    // it), then while it is the active window.
    if (modeless_help) modeless_help(DayListWnd::kHelpContext, true);
    auto* w = new DayListWnd(state_, this, &list_actions, req, window());
    w->paste = [this](CalDate day) { return paste_at(day); };
    w->show_help = show_help;
    day_list_ = w;
    w->show();
    if (modeless_help) {
        // The context was announced before the window existed, so it is taken back if showing did
        // not make the window active. From here on on_active keeps it in step.
        if (!w->isActiveWindow()) modeless_help(DayListWnd::kHelpContext, false);
        w->on_active = [this](bool active) {
            if (modeless_help) modeless_help(DayListWnd::kHelpContext, active);
        };
    }
}

QRect ViewContainer::screen_area() const {
    const QScreen* s = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, a 640 by 480 area stands in so that the placing of windows still has
    // bounds.
    return s ? s->availableGeometry() : QRect(0, 0, 640, 480);
}

void ViewContainer::open_todo_list() {
    constexpr int kToDoListCommand = 1515;
    if (todo_list_) {
        if (todo_list_->isMinimized()) todo_list_->showNormal();
        todo_list_->raise();
        todo_list_->activateWindow();
        return;
    }
    list_reference_ = state_.today;
    auto* list = new ToDoListWnd(state_, this, &list_actions, list_reference_, list_owner());
    list->open_slate = [this](uint32_t serial) {
        // Opening a slate from the list takes the same way as the Slate choice of the day popup:
        // an entry with only its serial filled in, and today as the day.
        if (!on_day_box_choice) return;
        DayBoxEntry entry;
        entry.serial = serial;
        on_day_box_choice(entry, DayBoxAction::Slate, state_.today);
    };
    list->place_by(window()->frameGeometry(), screen_area());
    todo_list_ = list;
    connect(list, &QObject::destroyed, this, [this] {
        if (check_menu) check_menu(kToDoListCommand, false);
    });
    list->show();
    send_message(list, list_msg::kFillToDos);
    if (check_menu) check_menu(kToDoListCommand, true);
}

bool ViewContainer::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    switch (m->message()) {
        case msg::kSwitchView:
            switch_view(int(m->w()));
            return true;
        case msg::kReloadAll:
            reload_views(uint32_t(m->w()));
            return true;
        case msg::kReloadUnlessCtrl:
            // A Ctrl key held down at this moment suppresses the reload, though the message still
            // counts as handled.
            if (!(QApplication::keyboardModifiers() & Qt::ControlModifier)) reload_views();
            return true;
        case msg::kRunResourceList:
            // Opening the list also answers with the current selection, hence the fall into the
            // next case.
            open_resource_list();
            [[fallthrough]];
        case msg::kSelectedResources:
            m->set_reply(make_payload(state_.selected_resources));
            m->set_result(1);
            return true;
        case msg::kResourcesChanged:
            if (resource_list_) send_message(resource_list_, list_msg::kRefillResources);
            return true;
        case msg::kOpenDayList:
            open_day_list(m->w() == msg::kDayListOfCurrentDate);
            return true;
        case msg::kSelectionChanged:
            // An open day list is told of the new selection whichever view is active; the Day,
            // Week and Chart views are refreshed below.
            if (day_list_) send_message(day_list_, DayListWnd::kReload);
            if (filter_source) state_.resource_filter = filter_source();
            if (state_.view == int(ViewMode::Day) && day_) day_->reload_range();
            if (state_.view == int(ViewMode::Week) && week_) week_->update();
            if (chart_) chart_->repaint_all();
            return true;
        case msg::kPressOnDay:
            if (auto* press = m->payload_as<DayPress>()) {
                // Copied, because the press is needed after this message is gone. A second press
                // before the time is up replaces the first and starts the wait again.
                pending_press_ = *press;
                hold_.start(kHoldMs);
            }
            return true;
        case msg::kEnterOnDay:
            if (auto* press = m->payload_as<DayPress>()) {
                // Enter does not wait: a pending mouse press is dropped, or the timer would soon
                // open a second popup in place of this one.
                pending_press_.reset();
                hold_.stop();
                if (day_box_) day_box_->close();
                day_box_ = DayBox::open(state_, press->date, press->screen, this);
                if (day_box_) {
                    // Opened from the keyboard, the popup starts with an entry highlighted;
                    // hold_elapsed() does not do this for the mouse.
                    day_box_->highlight(1);
                    day_box_->on_choice = [this](const DayBoxEntry& entry, DayBoxAction action,
                                                 CalDate day) { day_box_chosen(entry, action, day); };
                } else {
                    // Nothing on the day to list: Enter starts a Schedule there instead.
                    prepare_from_block(DateDropBlock::whole_day(press->date), NewKind::Schedule);
                }
            }
            return true;
        case msg::kFontChanged:
            // Stored before the views are told, because they measure and paint from state_.look.
            // Without a payload the stored font stays and the views are only refreshed.
            if (auto* value = m->payload_as<FontElementValue>())
                state_.look.set_font(int(m->w()), value->font, value->colour);
            // Elements 0 to 2 concern the month grids, which the Month, Quarter, Year and Day
            // views share. The layout comes last, as the size of the day numbers decides whether
            // the Month grid fits.
            if (m->w() >= 0 && m->w() <= 2) {
                send_message(month_, msg::kFontChanged, m->w());
                quarter_->fonts_changed(state_.view == int(ViewMode::Quarter));
                if (year_) year_->fonts_changed();
                if (day_) send_message(day_->grid(), msg::kFontChanged, m->w());
                lay_out();
            }
            if (day_ && ((m->w() >= 0 && m->w() <= 2) || m->w() == 5))
                send_message(day_, DayView::kListFontChanged);
            if (chart_ && (m->w() == kFontChartTimeScale || m->w() == kFontChartResourceList))
                chart_->fonts_changed();
            // Elements 3 and 4 concern the Week view, whose fit is worked out again before it
            // repaints.
            if (week_ && (m->w() == 3 || m->w() == 4)) {
                lay_out();
                week_->update();
            }
            update();
            return true;
        case msg::kColourChanged:
            // The new colour goes into the shared look first, so the repaints asked for below pick
            // it up.
            if (auto* colour = m->payload_as<QColor>())
                state_.look.set_colour(int(m->w()), *colour);
            update();
            month_->update();
            for (int i = 0; i < 3; ++i) quarter_->grid(i)->update();
            if (year_)
                for (int i = 0; i < 12; ++i) year_->grid(i)->update();
            if (day_box_) day_box_->update();
            if (todo_list_) todo_list_->apply_look();
            if (day_list_) day_list_->list()->apply_look();
            if (resource_list_) resource_list_->list()->viewport()->update();
            // A new background or colour is read at paint time: repainting is enough.
            if (day_) {
                day_->update();
                day_->list()->apply_look();
                day_->grid()->update();
            }
            if (week_) week_->update();
            if (chart_) {
                // Going through view 0 forces a leave and an entry; asking for the Chart view
                // straight away would find it active and build nothing.
                if (m->w() == kColorChartBackground && state_.view == int(ViewMode::Chart)) {
                    // The chart is built afresh over its new background.
                    switch_view(0);
                    switch_view(int(ViewMode::Chart));
                } else {
                    chart_->repaint_all();
                }
            }
            return true;
        default:
            return QWidget::event(e);
    }
}

bool ViewContainer::eventFilter(QObject* watched, QEvent* e) {
    // Each pointer is tested before use because events still arrive while views are taken down;
    // leave_view() clears day_ and chart_ before deleting them for the same reason.
    const bool view = watched == month_ || quarter_->owns(watched) ||
                      (year_ && year_->owns(watched)) || (week_ && watched == week_) ||
                      (chart_ && watched->parent() == chart_ && watched->objectName() == "902") ||
                      (day_ && watched == day_->grid());
    if (view && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Released before the hold time: nothing more happens.
        pending_press_.reset();
        hold_.stop();
    }
    // The filter only watches: the grid still gets the release.
    return false;
}

void ViewContainer::hold_elapsed() {
    if (!pending_press_) return;
    // Taken out before the popup opens, so the same press cannot open it twice.
    const DayPress press = *pending_press_;
    pending_press_.reset();
    if (day_box_) day_box_->close();
    day_box_ = DayBox::open(state_, press.date, press.screen, this);
    // No popup comes back for a day with nothing to list, and the hold then ends without effect;
    // Enter on such a day starts a Schedule instead.
    if (day_box_) {
        day_box_->on_choice = [this](const DayBoxEntry& entry, DayBoxAction action, CalDate day) {
            day_box_chosen(entry, action, day);
        };
    }
}

void ViewContainer::day_box_chosen(const DayBoxEntry& entry, DayBoxAction action, CalDate day) {
    ActivityContext ctx = activity_context(state_);
    // Posted, so the views reload after the popup's choice has been dealt with and not in the
    // middle of it.
    ctx.reload_views = [this] { post_message(this, msg::kReloadAll); };
    switch (action) {
        case DayBoxAction::Copy: {
            const std::vector<uint8_t> block = copy_activity(ctx, entry.serial);
            // An empty block means there was nothing to copy, and what the clipboard holds is
            // kept.
            if (!block.empty()) put_activity_block(block);
            return;
        }
        case DayBoxAction::Cut: {
            const std::vector<uint8_t> block = cut_activity(ctx, entry.serial);
            // Only a cut that yielded a block replaces the clipboard and reloads the views.
            if (!block.empty()) {
                put_activity_block(block);
                post_message(this, msg::kReloadAll);
            }
            return;
        }
        case DayBoxAction::Paste:
            paste_at(day);
            return;
        case DayBoxAction::Edit:
        case DayBoxAction::Slate:
            // Editing and slates need windows this class does not make, so the choice is handed
            // on; with no callback set nothing happens.
            if (on_day_box_choice) on_day_box_choice(entry, action, day);
            return;
    }
}

bool ViewContainer::paste_at(CalDate day) {
    const auto block = take_activity_block();
    // An empty clipboard or a refused paste returns false and posts no reload, as nothing has
    // changed.
    if (!block || !paste_activity(activity_context(state_), *block, day)) return false;
    post_message(this, msg::kReloadAll);
    return true;
}

void ViewContainer::resizeEvent(QResizeEvent*) { lay_out(); }

void ViewContainer::showEvent(QShowEvent*) {
    // Shown with the main window: the Month grid holds the focus its window starts with.
    if (state_.view == int(ViewMode::Month) && !window()->focusWidget()) month_->setFocus();
}

// Places the active view only and, for the Day, Week and Month views, hides it when the space is
// too small. It runs again on each resize, so a view hidden this way comes back once there is
// room.
void ViewContainer::lay_out() {
    if (state_.view == int(ViewMode::Day) && day_) {
        day_->setGeometry(rect());
        // A height of 132 hides the Day view and 133 shows it.
        day_->setVisible(height() > 132);
        return;
    }
    if (state_.view == int(ViewMode::Week) && week_) {
        week_->setGeometry(rect());
        week_->setVisible(week_->fits(size()));
        return;
    }
    if (state_.view == int(ViewMode::Chart) && chart_) {
        chart_->setGeometry(rect());
        return;
    }
    if (state_.view == int(ViewMode::Quarter)) {
        quarter_->lay_out(size());
        return;
    }
    if (state_.view == int(ViewMode::Year)) {
        if (year_) year_->lay_out(size());
        return;
    }
    // With no view active there is nothing to place.
    if (state_.view != int(ViewMode::Month)) return;
    // Leaves 10 pixels free on each side: a width of 600 gives a grid of 580, and a width below 20
    // gives 0 instead of a negative one.
    const QRect r(10, 0, std::max(0, width() - 20), height());
    month_->setGeometry(r);
    const GridFonts fonts =
        build_grid_fonts(QRect(QPoint(0, 0), r.size()), month_->style(), state_.look);
    // The fit depends on the day number font, which is built from the grid's own size, so the
    // fonts have to be worked out first.
    month_->setVisible(month_grid_fits(r.size(), fonts.day_number));
}

void ViewContainer::paintEvent(QPaintEvent* e) { QWidget::paintEvent(e); }

}  // namespace varnola
