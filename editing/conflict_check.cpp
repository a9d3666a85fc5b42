#include "editing/conflict_check.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "platform/string_table.h"
#include "sched/autoschedule.h"
#include "store/resources.h"
#include "editing/autoschedule_dialog.h"
#include "editing/conflict_dialog.h"

namespace varnola {
namespace {

std::string resource_name(const CalendarDb& db, uint32_t id) {
    std::string description;
    if (names_of(db, id, nullptr, &description) && !description.empty()) return description;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", id);
    return buf;
}

int minutes_of(ClockTime t) { return t.hour * 60 + t.minute; }

bool run_auto_schedule(const CalendarDb& db, const std::vector<uint32_t>& resources,
                       TaskRecord& proposed, QWidget* parent, const ConflictUiSettings& settings) {
    std::unique_ptr<AvailableTimeWindow> window;
    AutoScheduleHooks hooks;
    hooks.edit = [&](AutoScheduleParams& p) {
        AutoScheduleDialog dialog(p, proposed, settings.today, minutes_of(settings.work_from),
                                  minutes_of(settings.work_to), parent);
        if (settings.help) dialog.on_help = [&] { settings.help(2010); };
        return dialog.exec() == 1;
    };
    hooks.loading = [&](bool on) {
        if (on) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            if (settings.status_message)
                settings.status_message(load_string(autoschedule_text::kLoading));
        } else {
            QGuiApplication::restoreOverrideCursor();
            if (settings.status_message) settings.status_message(std::string());
        }
    };
    hooks.offer = [&](const SlotOffer& o) {
        if (!window) {
            window = std::make_unique<AvailableTimeWindow>(settings.regional, parent);
            if (settings.help) window->on_help = [&] { settings.help(2019); };
        }
        return window->choose(o);
    };
    hooks.offers_done = [&] { window.reset(); };
    AutoScheduleParams initial = initial_params(proposed, settings.work_from, settings.work_to);
    return auto_schedule(db, resources, proposed, initial, hooks);
}

}  // namespace

ConflictOutcome check_schedule_conflicts(const CalendarDb& db, TaskRecord& working,
                                         const std::vector<uint32_t>& resources,
                                         uint32_t current_user, QWidget* parent,
                                         const ConflictUiSettings& settings, ConflictStats* stats) {
    if (!needs_conflict_check(working)) return ConflictOutcome::Allow;
    ConflictHooks hooks;
    hooks.user = current_user;
    hooks.show_conflict = [&](const ConflictView& v) {
        QApplication::beep();
        ConflictDialog dialog(v.candidate, v.proposed, resource_name(db, v.candidate.resource),
                              settings.regional, parent);
        if (settings.help) dialog.on_help = [&] { settings.help(2028); };
        return dialog.exec();
    };
    hooks.auto_schedule = [&](TaskRecord& proposed) {
        return run_auto_schedule(db, resources, proposed, parent, settings);
    };
    bool moved = false;
    int r = check_conflicts(db, working, resources, hooks, stats, &moved);
    if (r != 0) return ConflictOutcome::Cancel;
    return moved ? ConflictOutcome::Rescheduled : ConflictOutcome::Allow;
}

}  // namespace varnola
