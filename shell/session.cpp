#include "shell/session.h"

#include "ole/slate_hooks.h"
#include "ole/view_object.h"
#include "shell/embedding.h"
#include "ole/slate_window.h"
#include "platform/string_table.h"
#include "shell/activity_commands.h"
#include "shell/alarms.h"
#include "shell/exchange_commands.h"
#include "shell/print_commands.h"
#include "shell/removal_undo_command.h"
#include "shell/status_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextStream>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "controls/look.h"
#include "dates/caldate.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "shell/activity_commands.h"
#include "shell/calendar_dialogs.h"
#include "shell/commands.h"
#include "shell/display_elements.h"
#include "shell/first_start.h"
#include "shell/help_viewer.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "shell/remote_commands.h"
#include "shell/message_box.h"
#include "shell/preferences.h"
#include "shell/script_driver.h"
#include "shell/view_wiring.h"
#include "store/calendar_files.h"
#include "views/status_notice.h"
#include "store/calendar_set.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "views/view_container.h"

namespace varnola {

bool is_embedding_command_line(const std::string& command_line) {
    size_t start = command_line.find_first_of("-/");
    if (start == std::string::npos) return false;
    size_t end = command_line.find(' ', start);
    std::string word = command_line.substr(start, end == std::string::npos ? end : end - start);
    return word == "-Embedding" || word == "/Embedding";
}

std::string main_window_title(const std::string& user_name) {
    if (user_name.empty()) return "VARNOLA FOR WINDOWS";
    return "VARNOLA FOR WINDOWS (" + user_name + ")";
}

void set_up_current_user(Session& session, RecordStore& store) {
    session.current_user = kSetupUserId;
    session.current_user_name.clear();
    session.current_login_name.clear();
    const CalendarDb db{store, session.calendar.dir};
    std::string description;
    if (names_of(db, kSetupUserId, &session.current_login_name, &description))
        session.current_user_name = short_name(description);
    UserConfigRecord config;  // the defaults, kept when the user has no record
    config.id = kSetupUserId;
    session.user_config_read = read_config(db, kSetupUserId, config);
    session.user_config = config;
}


namespace {

// The welcome names the calendar by its own record; an attached calendar's entry in the
// settings file holds only its directory.
QString welcome_calendar_name(RecordStore& store, const CalendarEntry& calendar) {
    const std::optional<CalendarRecord> record = read_calendar_record(store, calendar.dir);
    return QString::fromStdString(record && !record->name.empty() ? record->name : calendar.name);
}

// The herald: a borderless popup centred on the screen while the program starts.
class HeraldWindow : public QWidget {
  public:
    HeraldWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
        setObjectName("HeraldWnd");
        setProperty("windowClass", "HeraldWnd");
        setFixedSize(360, 200);
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRect r = rect();
        p.fillRect(r, QColor(192, 192, 192));
        p.setPen(Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QColor(128, 128, 128));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        QFont f = font();
        f.setPointSize(24);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(128, 0, 0));
        p.drawText(r.adjusted(0, 0, 0, -40), Qt::AlignCenter, "VARNOLA");
        f.setPointSize(10);
        f.setBold(false);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(0, 80, 0, 0), Qt::AlignCenter, "Calendar and Group Scheduler");
    }
};

std::string join_command_line(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0) {
            ++i;
            continue;
        }
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    return line;
}

// "The settings file F could not be read (why)." and what the run does about it.
void report_settings_file(const Profile& ini, int err, bool writing) {
    std::string text = "The settings file " + ini.path() + " could not be " +
                       (writing ? "written" : "read") + " (" + open_error_text(err) + ").";
    if (!writing) text += "\nVarnola starts with its default settings.";
    error_box_text(text);
}

// Warns when a calendar being opened sits on a mount whose locks other machines never see.
void warn_if_locks_are_local(const std::string& dir, QObject* owner) {
    if (!calendar_locks_are_local_only(dir)) return;
    const std::string text =
        "The calendar " + dir +
        " lies on a network drive whose file locks are not shared with other machines.\nIf "
        "Varnola runs on other machines with this calendar, their changes can overwrite each "
        "other.";
    message_box(owner, text, box_title("Warning"), mb::kOk | mb::kIconExclamation);
}

}  // namespace

int run_varnola(int argc, char** argv) {
    const char* script = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0) script = argv[i + 1];
    if (script && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // Every window, also one made without the program's look, draws a disabled control grey.
    QApplication::setPalette(program_palette(QApplication::palette()));

    QStringList lines;
    if (script) {
        QFile file(QString::fromLocal8Bit(script));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "varnola: cannot read the script %s\n", script);
            return 2;
        }
        lines = QString::fromUtf8(file.readAll()).split('\n');
    }
    WidgetPrompter boxes;
    set_prompter(&boxes);
    QTextStream out(stdout);
    std::unique_ptr<ScriptDriver> driver;
    if (script) {
        // The driver runs from the first dialog on, so that a script can answer "No Calendar !".
        driver = std::make_unique<ScriptDriver>(lines, out);
        driver->install_prompter(&boxes);
        driver->start();
    }
    struct ResetPrompter {
        ~ResetPrompter() { set_prompter(nullptr); }
    } reset_prompter;
    // A script that ended during start-up ends the run with its own code.
    auto script_ended = [&] { return driver && driver->finished(); };

    Session session;
    // 1. Today, and the current date with it.
    const LocalMoment now = program_clock().now();
    session.today = CalDate{static_cast<uint8_t>(now.day), static_cast<uint8_t>(now.month),
                            static_cast<int16_t>(now.year)};
    session.today_weekday = now.weekday;
    session.current_date = session.today;

    // 3. The command line.
    // An embedded start shows the view its view file names; without a file nobody could ask
    // for the window, so that is a normal start.
    std::string embed_error;
    const std::optional<EmbeddedStart> embedding =
        read_embedded_start(join_command_line(argc, argv), embed_error);
    if (!embed_error.empty()) {
        error_box_text(embed_error);
        return 1;
    }
    session.embedded = embedding.has_value();

    // 4. The settings file.
    FileIO& io = system_file_io();
    Profile varnola_ini(io, varnola_ini_path());
    Profile win_ini(io, win_ini_path());
    // A first start writes the installer's settings before anything reads them; when that
    // fails the run keeps them in memory.
    const SeedResult seed = seed_settings_if_missing(varnola_ini);
    auto start_settings = [&] {
        return seed.error ? ProfileFile::parse(installed_settings_text()) : varnola_ini.load();
    };
    if (seed.error)
        message_box(nullptr, seed_failure_text(varnola_ini.path(), seed.error),
                    box_title("Warning"), mb::kOk | mb::kIconExclamation);
    // A settings file that exists but cannot be read (a FIFO, a folder, a link loop, no
    // permission) is never waited on nor written over: the run goes on with the defaults and
    // says so once.
    // The file is read once for every step of the start up to the calendar's choice: a large
    // file (thousands of SETUPS entries) costs one parse, not one per setting.
    ProfileFile varnola_file, win_file;
    for (const Profile* ini : {&varnola_ini, &win_ini}) {
        int err = 0;
        ProfileFile f = ini->load(&err);
        // ENOTDIR: a part of the folder's path is a file, so the file is missing too.
        if (err != 0 && err != -ENOTDIR) report_settings_file(*ini, err, false);
        (ini == &varnola_ini ? varnola_file : win_file) = std::move(f);
    }
    session.settings = read_settings(
        seed.error ? ProfileFile::parse(installed_settings_text()) : varnola_file);
    if (session.embedded) {
        // A picture for another program shows the program's own look, not this user's.
        const Settings defaults;
        session.settings.fonts = defaults.fonts;
        session.settings.colors = defaults.colors;
    }

    // 5. The record store instance.
    // Every operation opens and closes its sets; keeping a closed set's pages while nobody
    // committed lets a view over a large calendar load without reading it again each time.
    StoreOptions store_options;
    store_options.keep_closed_pages = true;
    store_options.cache_pages = read_cache_pages(varnola_file);
    store_options.lock_timeout_ms = read_lock_timeout_seconds(varnola_file) * 1000;
    RecordStore store(system_file_io(), store_options);
    select_instance(&store);
    struct Deselect {
        ~Deselect() { select_instance(nullptr); }
    } deselect;

    // 6. The herald, until the windows are there.
    auto herald = std::make_unique<HeraldWindow>();
    herald->show();
    QCoreApplication::processEvents();

    // 8. Regional settings, the view mode, fonts and keys; the first help context.
    session.intl = read_intl(win_file);
    // A stored view the program lacks (or none) starts the Month view, and the exit writes
    // the view shown.
    session.view_mode = view_or_month(session.settings.view);
    if (embedding && embedding->data) {
        session.view_mode = view_or_month(embedding->data->view);
        session.current_date = embedding->data->current;
    }
    session.help.push(static_cast<int>(10));

    // 10. The record store.
    if (store.store_init(34, 34, 4) != 0) {
        error_box_text("Could not initialise Ctree.");
        message_box(nullptr, "Database initialization failed!", error_title(),
                    mb::kOk | mb::kIconStop);
        return 1;
    }

    // 12. The calendar.
    CalendarChoiceContext choice;
    choice.store = &store;
    choice.varnola_ini = &varnola_ini;
    choice.user_config = &session.user_config;
    choice.help_stack = &session.help;
    // One viewer for the whole run: the start-up dialogs come before the main window.
    HelpViewer help_viewer;
    choice.show_help = [&help_viewer](int context_number) {
        if (context_number) help_viewer.show_context(context_number);
    };
    std::optional<CalendarEntry> current = read_current_path(varnola_file);
    if (embedding && embedding->data) current = CalendarEntry{embedding->data->calendar_dir, ""};
    if (!current) {
        herald->hide();
        NoCalendarDialog dialog(choice, nullptr);
        int result = dialog.exec();
        if (script_ended()) return driver->exit_code();
        if (result != QDialog::Accepted) return 0;
        herald->show();
    }
    bool missing = false;
    if (!embedding || !embedding->data) current = check_current_calendar(varnola_ini, &missing);
    if (!current && missing && !script_ended() && read_current_path(varnola_ini.load())) {
        // The calendar's directory holds none of its files (missing, unreadable, or a share
        // that is not mounted), so its PATH was kept for the next start. Without a way out
        // here every start would end the same way: offer to set up or attach another one.
        herald->hide();
        NoCalendarDialog dialog(choice, nullptr);
        if (dialog.exec() == QDialog::Accepted && !script_ended()) {
            herald->show();
            current = check_current_calendar(varnola_ini, &missing);
        }
    }
    // A failed start ends with 1, unless the script itself failed first.
    if (!current) return script_ended() && driver->exit_code() != 0 ? driver->exit_code() : 1;
    session.calendar = *current;
    warn_if_locks_are_local(session.calendar.dir, nullptr);

    // 13 and 14. The current user, once the password is known when the user has one.
    herald->hide();
    if (!confirm_login(choice, session.calendar.dir, nullptr))
        return script_ended() && driver->exit_code() != 0 ? driver->exit_code() : 1;
    herald->show();
    set_up_current_user(session, store);

    // 16. The windows.
    MainWindowContext context;
    context.user_name = QString::fromStdString(session.current_user_name);
    context.calendar_name = welcome_calendar_name(store, session.calendar);
    context.function_keys = session.settings.function_keys;
    context.view_mode = session.view_mode;
    context.embedded = session.embedded;
    // The bars as the user left them, kept in the user's config record; a record that would
    // hide both bars shows the menu bar, since one of them is always on.
    {
        constexpr uint16_t kBars = kMenuBarShown | kIconBarShown | kControlBarFixed;
        uint16_t flags = session.user_config.display_flags & kBars;
        if (!(flags & (kMenuBarShown | kIconBarShown))) flags |= kMenuBarShown;
        context.display_flags = flags;
    }
    // Read again: the calendar's choice may have written the file.
    const ProfileFile chosen_file = varnola_ini.load();
    context.second_overflow_picture = read_ellipse(chosen_file);
    if (const std::optional<ScreenPoint> at = read_navigation_bar_place(chosen_file))
        context.navigation_bar_at = QPoint(at->x, at->y);
    context.today = now;
    context.help = &session.help;
    context.help_viewer = &help_viewer;
    context.read_run_list = [&] { return QString::fromStdString(read_windows_run(win_ini.load())); };
    context.write_run_list = [&](const QString& list) {
        write_windows_run(win_ini, list.toStdString());
    };

    // The fonts and brushes every view draws with; the dialogs change them in session.settings.
    DisplayElements elements(session.settings);
    set_display_elements(&elements);
    struct ForgetElements {
        ~ForgetElements() { set_display_elements(nullptr); }
    } forget_elements;

    int code = 0;
    std::optional<QPoint> navigation_bar_place;
    {
        MainWindow window(context);
        set_main_window_object(&window);
        window.setWindowTitle(QString::fromStdString(
            embedding ? embedded_window_title(*embedding)
                      : main_window_title(session.current_user_name)));
        // Closing the window (not message 1026) makes the next start maximised.
        window.on_close = [&] {
            if (!session.embedded) write_show_maximised(varnola_ini);
        };
        // Before the container, whose first view loads as it is made and may already have
        // records to report skipped: the line then replaces the welcome text, not dropped.
        set_status_notice([&window](const std::string& text) {
            if (window.status_line()) window.status_line()->set_message(QString::fromStdString(text));
        });
        struct ForgetNotice {
            ~ForgetNotice() { set_status_notice(nullptr); }
        } forget_notice;
        auto* views = new ViewContainer(calendar_state_of(
            session, store, read_time_granularity(chosen_file), elements.view_look()));
        attach_view_container(window, views);
        ActivityCommands activities(window, *views);
        install_slate_discarder();
        register_view_file_type(QCoreApplication::applicationFilePath().toStdString());
        window.set_command_handler(static_cast<int>(Cmd::Copy), [&] {
            copy_view_object(views->state(), window.view_mode(), session.current_user_name);
        });
        if (embedding)
            window.set_command_handler(static_cast<int>(Cmd::UpdateObject), [&] {
                update_embedded_object(*embedding, views->state(), window.view_mode(),
                                       session.current_user_name);
            });
        SlateWindow::set_status_help([&window](int number) {
            if (window.status_line())
                window.status_line()->set_message(QString::fromStdString(load_string(number)));
        });
        activities.read_settings(start_settings());
        install_exchange_commands(window, *views, activities);
        install_removal_undo(window, *views, activities,
                             [&] { return read_done_cleanup_interval(start_settings()); });
        install_print_commands(window, *views, [&session] { return session.current_user_name; });
        AlarmService::Hooks alarm_hooks;
        alarm_hooks.tune_notes = [&](const std::string& name) {
            return read_alarm_tune_notes(start_settings(), name);
        };
        alarm_hooks.edit = [&](const TaskRecord& occurrence) { activities.edit(occurrence); };
        alarm_hooks.new_day = [&](const LocalMoment& now) {
            session.today = views->state().today;
            session.today_weekday = now.weekday;
            session.current_date = views->state().current;
        };
        auto* alarms = new AlarmService(window, *views, alarm_hooks);
        activities.attach_alarms(*alarms);
        window.alarms_state = [alarms] { return alarms->alarms_text(); };
        window.last_tune_state = [alarms] { return alarms->last_tune(); };
        window.on_purge = [&](bool shift) { activities.offer_purge(varnola_ini, shift); };
        // The set-up itself; the login prompt comes first where a set-up is asked for.
        auto user_setup = [&] {
            set_up_current_user(session, store);
            window.set_user_name(QString::fromStdString(session.current_user_name));
            // After another calendar was chosen the welcome must not name the old one.
            window.set_calendar_name(welcome_calendar_name(store, session.calendar));
            update_calendar_state(views->state(), session, store);
            post_message(window.view_container(), msg::kReloadAll);
            alarms->reload();
        };
        window.on_user_setup = [&] {
            if (!confirm_login(choice, session.calendar.dir, &window)) return false;
            user_setup();
            return true;
        };
        choice.current = session.calendar;
        choice.show_help = [&](int context_number) { window.show_help(context_number); };

        window.set_command_handler(static_cast<int>(Cmd::SetCalendar), [&] {
            choice.user_name = session.current_user_name;
            UseCalendarComboDialog dialog(choice, &window);
            // A calendar whose user has a password is used only once it was typed.
            if (dialog.exec() != QDialog::Accepted ||
                !confirm_login(choice, dialog.chosen().dir, &window))
                return;
            session.calendar = dialog.chosen();
            warn_if_locks_are_local(session.calendar.dir, &window);
            choice.current = session.calendar;
            write_current_path(varnola_ini, session.calendar.dir, session.calendar.name, false);
            user_setup();
        });
        window.set_command_handler(static_cast<int>(Cmd::NewCalendar), [&] {
            choice.user_name = session.current_user_name;
            choice.replaced_current = false;
            if (run_quick_setup(choice, &window) == 1 && choice.replaced_current) {
                session.calendar = choice.current;
                warn_if_locks_are_local(session.calendar.dir, &window);
                user_setup();
            }
        });
        window.set_command_handler(static_cast<int>(Cmd::ChangePassword), [&] {
            PasswordDialog dialog(choice, &window);
            if (dialog.exec() != QDialog::Accepted) return;
            const CalendarDb db{store, session.calendar.dir};
            PasswordResult r = change_password(db, session.current_user, dialog.old_password(),
                                               dialog.new_password());
            if (r == PasswordResult::Changed)
                message_box(&window, "Password changed.", box_title("Information"),
                            mb::kOk | mb::kIconInformation);
            else if (r == PasswordResult::OldWrong)
                message_box(&window, "Password not changed !", box_title("Error"),
                            mb::kOk | mb::kIconStop);
        });

        RemoteHooks remote;
        remote.context = [&] {
            RemoteContext r;
            r.store = &store;
            r.calendar_dir = session.calendar.dir;
            r.user = session.current_user;
            char host[256] = {};
            if (::gethostname(host, sizeof host - 1) == 0) r.host = host;
            r.intl = session.intl;
            return r;
        };
        remote.reload = [&] { post_message(window.view_container(), msg::kReloadAll); };
        install_remote_commands(window, std::move(remote));

        PreferencesHooks preferences;
        // While the window lives, the record the views read is the run's record: the
        // configuration dialog edits it and the exit writes it back.
        preferences.config = &views->state().config;
        preferences.elements = &elements;
        preferences.write_config = [&](const UserConfigRecord& rec) {
            // Stored on the user's own command: from now on the record held is the one stored.
            const bool written = write_config(CalendarDb{store, session.calendar.dir}, rec);
            if (written) session.user_config_read = true;
            return written;
        };
        preferences.count_calendar = [&] {
            return count_calendar(CalendarDb{store, session.calendar.dir});
        };
        install_preferences(window, preferences);

        QObject::connect(&window, &MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
        if (driver) driver->set_main_window(&window);
        if (starts_maximised(session.settings))
            window.showMaximized();
        else
            window.show();
        // 18. The herald goes once the windows are up.
        herald.reset();
        window.activateWindow();
        alarms->start();
        if (!script_ended()) code = app.exec();
        alarms->stop();
        if (driver && driver->finished()) code = driver->exit_code();

        // Shutdown: the exit question of an embedded run, then what the next run needs.
        if (session.embedded) {
            if (message_box(&window, "Update and return OLE Object before exiting ?\n", "VARNOLA",
                            mb::kYesNo | mb::kIconQuestion) == mb::kAnswerYes)
                window.dispatch(static_cast<int>(Cmd::UpdateObject));
        }
        session.settings.view = window.view_mode();
        session.user_config = views->state().config;
        session.settings.function_keys = window.function_keys();
        navigation_bar_place = window.navigation_bar_place();
        constexpr uint16_t kBars = kMenuBarShown | kIconBarShown | kControlBarFixed;
        session.user_config.display_flags =
            static_cast<uint16_t>((session.user_config.display_flags & ~kBars) |
                                  (window.display_flags() & kBars));
        set_main_window_object(nullptr);
    }
    // An embedded run shows someone's picture: what it changed stays in memory, so the
    // user's own settings and config record are as they were. What the next run needs is
    // written last; a write that fails is said before the end, or the user would find the
    // settings gone at the next start without a word.
    if (!session.embedded) {
        int err = write_exit_settings(varnola_ini, session.settings);
        // Only a floating bar has a place to keep; otherwise NAVBAR stays as it was.
        if (err == 0 && navigation_bar_place)
            err = write_navigation_bar_place(
                varnola_ini, {navigation_bar_place->x(), navigation_bar_place->y()});
        if (err != 0) report_settings_file(varnola_ini, err, true);
        if (session.user_config_read &&
            !write_config(CalendarDb{store, session.calendar.dir}, session.user_config))
            error_box_text("Your settings could not be stored in the calendar " +
                           session.calendar.dir + ".");
    }
    finish_slates(session.calendar.dir);
    driver.reset();
    return code;
}

}  // namespace varnola
