/*
 * Draws one calendar view into an SVG or PNG file without a window. run_render_view checks its
 * arguments before it starts the record store, then fills a ViewState for the setup user and
 * passes it to the picture functions. Errors go through fail, which prints one line and gives exit
 * code 1, so the output file is written only after the steps before it have succeeded.
 */
#include "shell/render_view.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "dates/caldate.h"
#include "ole/view_picture.h"
#include "platform/file_io.h"
#include "platform/record_store.h"
#include "platform/string_table.h"
#include "shell/display_elements.h"
#include "shell/settings.h"
#include "store/calendar_files.h"
#include "store/resources.h"
#include "store/user_config_record.h"

namespace varnola {
namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "varnola: %s\n", text.c_str());
    return 1;
}

}  // namespace

// Scans argv directly, so it can be asked before a QApplication exists; argv[0], the program's
// name, is skipped.
bool is_render_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--render-view") == 0) return true;
    return false;
}

int run_render_view(int argc, char** argv) {
    // Must come before the QApplication, which loads its platform plugin when it is built. A
    // platform the user has set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // Gives the word after an option, or an empty text when the option is absent or last. The word
    // may itself be an option: "--out --size" yields "--size", which the suffix test then refuses.
    auto value = [&](const QString& name) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    bool ok = false;
    const int view = value("--render-view").toInt(&ok);
    if (!ok || view < 1 || view > 6) return fail("--render-view takes a view number 1 to 6");
    const QString out = value("--out");
    const bool svg = out.endsWith(".svg", Qt::CaseInsensitive);
    if (!svg && !out.endsWith(".png", Qt::CaseInsensitive))
        return fail("--out names a .svg or .png file");
    const std::string dir = value("--calendar").toStdString();
    if (!check_calendar(dir).valid()) return fail("'" + dir + "' is not a calendar directory");
    const QRegularExpression date_form("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})$");
    const auto m = date_form.match(value("--date"));
    // Built before the match is tested: without a match the captures are empty and each part is 0.
    // With one, at most 9999 and 99 come in, which fit the narrow types.
    const CalDate date{uint8_t(m.captured(3).toInt()), uint8_t(m.captured(2).toInt()),
                       int16_t(m.captured(1).toInt())};
    if (!m.hasMatch() || !is_valid_date(date)) return fail("--date takes a date as Y-M-D");
    QSize size(view == int(ViewMode::Year) || view == int(ViewMode::Quarter) ? 1200 : 800, 600);
    if (const QString s = value("--size"); !s.isEmpty()) {
        const QStringList parts = s.split(',');
        // A part that is not a number reads as 0 and is refused with the zeros; 20000 is the
        // largest side allowed.
        if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0 ||
            parts[0].toInt() > 20000 || parts[1].toInt() > 20000)
            return fail("--size takes W,H");
        size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // Chart is within 1 to 6 and so passes the first test, but ends here with a message.
    if (view == int(ViewMode::Chart)) return fail(load_string(845));

    RecordStore store;
    if (store.store_init(34, 34, 4) != 0) return fail("the record store cannot start");
    select_instance(&store);
    ViewState state;
    state.start_at(date);
    state.view = view;
    state.store = &store;
    state.calendar_dir = dir;
    state.user = kSetupUserId;
    state.selected_resources = {kSetupUserId};
    UserConfigRecord config;
    config.id = kSetupUserId;
    read_config(CalendarDb{store, dir}, kSetupUserId, config);
    state.config = config;
    // The look a new user has: the picture must not depend on whoever runs the command.
    Settings defaults;
    DisplayElements elements(defaults);
    state.look = elements.view_look();

    const std::vector<uint8_t> bytes =
        svg ? view_picture_svg(state, view, size) : view_picture_png(state, view, size);
    // The selected store is a local object, so the pointer is withdrawn before any of the returns
    // below.
    select_instance(nullptr);
    if (bytes.empty()) return fail("the view has no picture");
    const int rc = write_file_atomic(system_file_io(), out.toStdString(),
                                     std::string(bytes.begin(), bytes.end()));
    // write_file_atomic's result is used as a negated errno value, hence the sign change.
    if (rc != 0) return fail("cannot write " + out.toStdString() + ": " + std::strerror(-rc));
    return 0;
}

}  // namespace varnola
