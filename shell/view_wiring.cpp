/*
 * Fills the calendar state from the session and connects a view container with the main window in
 * both directions. Commands and hover events go from the window to the container through handlers,
 * while the container reaches menus, dialogs, help and the filter through callbacks set on it. The
 * handlers keep a raw container pointer and the callbacks a reference to the window, so both must
 * live as long as either can be called. The view the container already has is applied by hand at
 * the end of the menu wiring, since no change announces it.
 */
#include "shell/view_wiring.h"

#include <QAction>
#include <memory>
#include <optional>

#include "shell/icon_bar.h"
#include "shell/main_window.h"
#include "shell/session.h"
#include "shell/status_line.h"
#include "views/activity_drag.h"
#include "views/chart/chart_view.h"
#include "views/vcr_tool_wnd.h"
#include "views/view_container.h"

namespace varnola {

// Touches only the user, the selection, the store and the calendar folder; view, dates and look
// stay as they are.
void update_calendar_state(ViewState& state, const Session& session, RecordStore& store) {
    state.user = session.current_user;
    state.config = session.user_config;
    // A user set-up or another calendar starts the selection afresh with the user alone.
    state.select_resources({session.current_user}, {session.current_user_name});
    // Only the address is kept, so the store must outlive the state.
    state.store = &store;
    state.calendar_dir = session.calendar.dir;
}

ViewState calendar_state_of(const Session& session, RecordStore& store, int time_granularity,
                            const ViewLook& look) {
    ViewState state;
    state.view = session.view_mode;
    state.start_at(session.today);
    // Set after start_at, so the session's current date stands whatever start_at chose.
    state.current = session.current_date;
    state.time_granularity = time_granularity;
    state.regional = session.intl;
    state.look = look;
    update_calendar_state(state, session, store);
    return state;
}

void attach_view_container(MainWindow& main, ViewContainer* container) {
    main.set_view_container(container);
    // The window, its picker and the VIEW written at exit show the container's view.
    main.set_view_mode(container->view_mode());
    VcrToolWnd* bar = container->make_navigation_bar(!main.control_bar_fixed());
    bar->on_command = [&main](int c) { main.dispatch(c); };
    // The state is gathered anew on each hover, so the help text follows bars, filter and view as
    // they are then. Without a chart view the snap flag is false.
    auto hover_help = [&main, container](int c) {
        StatusHelpState s;
        s.menu_bar_shown = main.menu_bar_shown();
        s.icon_bar_shown = main.icon_bar_shown();
        s.filter_bits = main.filter_bits();
        s.view_mode = main.view_mode();
        s.chart_snap = container->chart_view() && container->chart_view()->model().snap;
        main.status_line()->set_message(status_help_text(c, s));
    };
    bar->on_hover = hover_help;
    container->status_help = hover_help;
    main.set_control_bar(bar);

    for (Cmd c : {Cmd::CurrentDay, Cmd::GotoDate, Cmd::PrevYear, Cmd::PrevMonth, Cmd::NextMonth,
                  Cmd::NextYear, Cmd::NewTodo, Cmd::NewSchedule, Cmd::NewEvent, Cmd::ZoomIn,
                  Cmd::ZoomOut, Cmd::SnapMode})
        main.set_command_handler(num(c), [container, c] { container->command(num(c)); });
    // Relies on the six view commands having consecutive numbers from DayView on: view 1 gives
    // DayView itself, view 3 gives DayView + 2.
    for (int view = 1; view <= 6; ++view) {
        const int command = num(Cmd::DayView) + view - 1;
        main.set_command_handler(command, [container, command] { container->command(command); });
    }
    // The date is read when the command runs, not when it is wired.
    main.set_command_handler(num(Cmd::Paste),
                             [container] { container->paste_at(container->state().current); });
    container->run_modal = [&main](QDialog& d, int help) { return main.run_modal(d, help); };
    // The action's shortcut is cleared together with the text, so no key of the former label stays
    // active.
    container->relabel = [&main](int command, const QString& text) {
        if (QAction* a = main.menu_action(command)) {
            a->setText(text);
            a->setShortcut(QKeySequence());
        }
    };
    // The Chart shows every selected Resource whatever the filter: the filter is greyed there
    // and comes back as it was on leaving.
    auto pane_before = std::make_shared<std::optional<bool>>();
    // pane_before holds a value exactly while the Chart is shown. It is shared because this lambda
    // is copied into on_view_changed and also called directly below, and both copies must see the
    // same saved setting.
    auto chart_greying = [&main, pane_before](int view) {
        const bool chart = view == int(ViewMode::Chart);
        // Nothing to do unless the Chart is being entered or left. A second Chart notice would
        // otherwise save the greyed state over the real one.
        if (chart == pane_before->has_value()) return;
        for (Cmd c : {Cmd::FilterSelf, Cmd::FilterResources})
            if (QAction* a = main.menu_action(num(c))) a->setEnabled(!chart);
        if (chart) {
            *pane_before = main.status_line()->filter_enabled();
            main.status_line()->set_filter_enabled(false);
        } else {
            // Reached only with a saved value, so the double dereference is valid. A filter that
            // was enabled is saved as true on entry, switched off, and set to true again here.
            main.status_line()->set_filter_enabled(**pane_before);
            pane_before->reset();
        }
    };
    container->on_view_changed = [&main, chart_greying](int view) {
        main.set_view_mode(view);
        chart_greying(view);
    };
    // The container took its view before the callback above existed, so a start in the Chart is
    // greyed here.
    if (container->view_mode() == int(ViewMode::Chart)) chart_greying(int(ViewMode::Chart));
    // A run that starts in the Week view reads the Week view's Go To texts from the start.
    if (container->view_mode() == int(ViewMode::Week)) container->switch_view(int(ViewMode::Week));
    container->filter_source = [&main] { return uint8_t(main.filter_bits()); };
    // Checkable comes first, since an action that is not checkable shows no mark.
    container->check_menu = [&main](int command, bool checked) {
        if (QAction* a = main.menu_action(command)) {
            a->setCheckable(true);
            a->setChecked(checked);
        }
    };
    container->show_help = [&main](int context) { main.show_help(context); };
    container->modeless_help = [&main](int context, bool current) {
        HelpContextStack& help = main.help_contexts();
        // The depth is tested first so that current() is not asked of an empty stack. A context
        // already on top is not pushed twice.
        const bool on_top = help.depth() > 0 && help.current() == context;
        if (current && !on_top) help.push(context);
        // A modal dialog or a box opened from the window holds the top: it pops its own.
        if (!current && on_top) help.pop();
    };
    main.set_command_handler(num(Cmd::ResourceList),
                             [container] { container->open_resource_list(); });
    main.set_command_handler(num(Cmd::TodoList), [container] { container->open_todo_list(); });

    // The icons are found by their number as object name; one that the bar lacks is skipped.
    for (int id : {kIconSchedule, kIconToDo, kIconEvent})
        if (auto* icon = main.icon_bar()->findChild<QWidget*>(QString::number(id)))
            new ActivityIconDrag(icon, [container](const DateDropBlock& b, NewKind k) {
                container->prepare_from_block(b, k);
            });
}

}  // namespace varnola
