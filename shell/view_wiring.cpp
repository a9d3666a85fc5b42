#include "shell/view_wiring.h"

#include <QAction>
#include <algorithm>

#include "shell/icon_bar.h"
#include "shell/main_window.h"
#include "shell/session.h"
#include "shell/status_line.h"
#include "views/activity_drag.h"
#include "views/vcr_tool_wnd.h"
#include "views/view_container.h"

namespace varnola {

namespace {

QColor colour(ColorRef c) { return QColor(red_of(c), green_of(c), uint8_t(c >> 16)); }

QFont font_of(const FontSetting& f) {
    QFont q(QString::fromStdString(f.face));
    // Stored heights are character heights in pixels when negative, cell heights otherwise.
    q.setPixelSize(std::max(1, f.height < 0 ? -f.height : f.height));
    q.setItalic(f.italic != 0);
    q.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
    q.setUnderline(f.underline != 0);
    q.setStrikeOut(f.strikeout != 0);
    return q;
}

ViewLook look_of(const Settings& s) {
    ViewLook look;
    look.month_caption = font_of(s.fonts[0]);
    look.month_caption_colour = colour(s.fonts[0].color);
    look.month_day_of_week = font_of(s.fonts[1]);
    look.month_day_of_week_colour = colour(s.fonts[1].color);
    look.month_activities = font_of(s.fonts[2]);
    look.todo_colour = colour(s.colors[0]);
    look.schedule_colour = colour(s.colors[1]);
    look.event_colour = colour(s.colors[2]);
    look.month_grid = colour(s.colors[5]);
    look.month_background = colour(s.colors[6]);
    look.week_activities = font_of(s.fonts[3]);
    look.week_day_of_week = font_of(s.fonts[4]);
    look.week_day_of_week_colour = colour(s.fonts[4].color);
    look.week_grid = colour(s.colors[3]);
    look.week_background = colour(s.colors[4]);
    look.day_activities = font_of(s.fonts[5]);
    look.day_background = colour(s.colors[10]);
    return look;
}

}  // namespace

void update_calendar_state(ViewState& state, const Session& session, RecordStore& store) {
    state.user = session.current_user;
    state.config = session.user_config;
    state.selected_resources = session.selected_resources;
    if (state.selected_resources.empty()) state.selected_resources = {session.current_user};
    state.store = &store;
    state.calendar_dir = session.calendar.dir;
}

ViewState calendar_state_of(const Session& session, RecordStore& store, int time_granularity) {
    ViewState state;
    state.start_at(session.today);
    state.current = session.current_date;
    state.time_granularity = time_granularity;
    state.regional = session.intl;
    state.look = look_of(session.settings);
    update_calendar_state(state, session, store);
    return state;
}

void attach_view_container(MainWindow& main, ViewContainer* container) {
    main.set_view_container(container);
    VcrToolWnd* bar = container->make_navigation_bar(!main.control_bar_fixed());
    bar->on_command = [&main](int c) { main.dispatch(c); };
    bar->on_hover = [&main](int c) {
        StatusHelpState s;
        s.menu_bar_shown = main.menu_bar_shown();
        s.icon_bar_shown = main.icon_bar_shown();
        s.filter_bits = main.filter_bits();
        s.view_mode = main.view_mode();
        main.status_line()->set_message(status_help_text(c, s));
    };
    main.set_control_bar(bar);

    for (Cmd c : {Cmd::CurrentDay, Cmd::GotoDate, Cmd::PrevYear, Cmd::PrevMonth, Cmd::NextMonth,
                  Cmd::NextYear, Cmd::NewTodo, Cmd::NewSchedule, Cmd::NewEvent})
        main.set_command_handler(num(c), [container, c] { container->command(num(c)); });
    for (int view = 1; view <= 6; ++view) {
        const int command = num(Cmd::DayView) + view - 1;
        if (ViewContainer::view_offered(view)) {
            main.set_command_handler(command,
                                     [container, command] { container->command(command); });
        } else if (QAction* a = main.menu_action(command)) {
            a->setVisible(false);
        }
    }
    container->run_modal = [&main](QDialog& d, int help) { return main.run_modal(d, help); };
    container->relabel = [&main](int command, const QString& text) {
        if (QAction* a = main.menu_action(command)) {
            a->setText(text);
            a->setShortcut(QKeySequence());
        }
    };
    container->on_view_changed = [&main](int view) { main.set_view_mode(view); };
    container->filter_source = [&main] { return uint8_t(main.filter_bits()); };
    // The stored view stays the window's until the user switches: a view this build does not
    // offer is shown as the Month view without losing the choice for the next run.

    for (int id : {kIconSchedule, kIconToDo, kIconEvent})
        if (auto* icon = main.icon_bar()->findChild<QWidget*>(QString::number(id)))
            new ActivityIconDrag(icon, [container](const DateDropBlock& b, NewKind k) {
                container->prepare_from_block(b, k);
            });
}

}  // namespace varnola
