#pragma once
// The main window (class "VARNOLA", messages handled by MAINWNDPROC): menu "VelmoMenu", the
// icon bar, the view container, the status line and the control bar, the accelerators and
// function keys, context help, and the one dispatcher every command number goes through.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "shell/commands.h"
#include "shell/help_context.h"

class QAction;
class QDialog;
class QMenu;

namespace varnola {

class HelpViewer;
class IconBar;
class StatusLine;

// What the main window needs from the start-up that makes it.
struct MainWindowContext {
    QString user_name;      // the current user's name for the title; empty gives the plain title
    QString calendar_name;  // shown in the welcome text
    std::array<int, 12> function_keys{};  // commands of F1..F12 (settings `Keys`, F0..F11)
    uint16_t display_flags = kDisplayFlagsDefault;
    int view_mode = 2;
    bool embedded = false;
    bool second_overflow_picture = false;  // `ELLIPSE` of section `VARNOLA` is 1
    // Where a floating navigation bar stood at the last exit (NAVBAR); none: the main
    // window's top right corner.
    std::optional<QPoint> navigation_bar_at;
    LocalMoment today;                     // taken from the program's clock when year is 0
    HelpContextStack* help = nullptr;      // the run's stack; the window keeps its own when null
    HelpViewer* help_viewer = nullptr;     // the run's viewer; the window keeps its own when null
    // WIN.INI `run` of section `windows`, read and written for "Start with Windows".
    std::function<QString()> read_run_list;
    std::function<void(const QString&)> write_run_list;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(int displayFlags READ display_flags)
    Q_PROPERTY(QString functionKeys READ function_keys_text)
    Q_PROPERTY(int viewMode READ view_mode)
    Q_PROPERTY(int filterBits READ filter_bits)
    Q_PROPERTY(int helpContext READ help_context)
    Q_PROPERTY(QString alarms READ alarms_text)
    Q_PROPERTY(QString lastTune READ last_tune_text)

  public:
    explicit MainWindow(MainWindowContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The dispatcher: every command number from every source. Numbers without an action do
    // nothing. Later parts of the program attach their actions with set_command_handler.
    void dispatch(int command);
    // The same with the Shift key taken as held (the offscreen platform has no keyboard).
    void dispatch_with_shift(int command);
    void set_command_handler(int command, std::function<void()> handler);
    // Whether the dispatcher has an action for the command.
    bool has_command(int command) const { return handlers_.count(command) > 0; }
    // Shows the status-line help of a command or control number (an empty line for none).
    void show_status_help(int number);

    // The window's own messages (1025, 1026, 1124, 1224), also when they arrive as MessageEvents;
    // returns the message's result.
    intptr_t MAINWNDPROC(int message, intptr_t wparam, intptr_t lparam);

    // Title "VARNOLA FOR WINDOWS (user)", or without the brackets for an empty name.
    void set_user_name(const QString& name);
    // The welcome on the status line, naming the calendar in use.
    void set_calendar_name(const QString& name);
    void set_view_mode(int view);
    int view_mode() const { return view_mode_; }

    uint16_t display_flags() const { return display_flags_; }
    bool menu_bar_shown() const { return display_flags_ & kMenuBarShown; }
    bool icon_bar_shown() const { return display_flags_ & kIconBarShown; }
    bool control_bar_fixed() const { return display_flags_ & kControlBarFixed; }
    const std::array<int, 12>& function_keys() const { return function_keys_; }
    void set_function_keys(const std::array<int, 12>& keys) { function_keys_ = keys; }
    int filter_bits() const { return filter_bits_; }
    // "F1,F2,...,F12" bindings, for the driver.
    QString function_keys_text() const;
    int help_context() const { return help_->current(); }

    // The view container fills the space between the bars; the control bar sits under the
    // icon bar when fixed, in a window of its own when floating. The window takes ownership.
    void set_view_container(QWidget* container);
    // The window the program-wide messages (1044, 1045, 1052, 1224, 1225) go to.
    QWidget* view_container() const { return view_container_; }
    void set_control_bar(QWidget* bar);
    QWidget* control_bar() const { return control_bar_; }
    // The floating bar's top left corner on the screen; none while the bar is fixed.
    std::optional<QPoint> navigation_bar_place() const;

    StatusLine* status_line() const { return status_; }
    IconBar* icon_bar() const { return icon_bar_; }
    QMenu* menu_popup(int position) const;
    QAction* menu_action(int command) const;

    HelpContextStack& help_contexts() { return *help_; }
    // Opens the help viewer at a context number (nothing for 0).
    void show_help(int context);
    HelpViewer* help_viewer() const { return help_viewer_; }

    // Runs a modal dialog with its number as the help context while it is open.
    int run_modal(QDialog& dialog, int help_context);
    // The program's message box (through the Prompter) with help context 10 while it is open;
    // flags and answers as mb:: gives them.
    int show_message(const QString& text, const QString& title, uint32_t flags);

    // Shutdown hooks of the start-up: the close request (before the window goes), and the
    // user set-up asked for by 1025 and 1524 (false when the user cancelled its login).
    std::function<void()> on_close;
    std::function<bool()> on_user_setup;
    // The offer to purge done Activities that Exit runs first; `shift` tells whether Shift
    // was held.
    std::function<void(bool shift)> on_purge;
    // Done (`done` true) or Delete for the occurrence of the stored Activity `serial` on the
    // day month/day/year (all 0: its stored dates), as a list row runs them; the driver's
    // `activity` verb. Returns what the entry point returned, -1 when nobody handles it.
    std::function<int(bool done, uint32_t serial, int month, int day, int year)>
        on_listed_activity;
    // The alarm table ("state hh:mm serial" per entry) and the tune pairs last played.
    std::function<QString()> alarms_state;
    std::function<QString()> last_tune_state;
    QString alarms_text() const { return alarms_state ? alarms_state() : QString(); }
    QString last_tune_text() const { return last_tune_state ? last_tune_state() : QString(); }

  signals:
    // The window was closed (close request or message 1026); the run ends.
    void closed();

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void build_menu();
    void build_accelerators();
    void update_menu_state();
    void lay_out();
    void toggle_bar(uint16_t bit);
    void toggle_control_bar();
    void toggle_filter(int bits);
    void run_function_key(int index);
    void run_function_key_dialog();
    void start_with_windows();
    void post_help(int wparam);
    bool help_pointer_click(QWidget* target);

    MainWindowContext ctx_;
    std::unique_ptr<HelpContextStack> own_help_;
    HelpContextStack* help_;
    std::array<int, 12> function_keys_;
    uint16_t display_flags_;
    int view_mode_;
    int filter_bits_ = kFilterAll;
    std::map<int, std::function<void()>> handlers_;
    bool shift_given_ = false;  // dispatch_with_shift runs its command
    std::map<int, QAction*> actions_;
    std::vector<QMenu*> popups_;
    QMenuBar* menu_bar_ = nullptr;
    QWidget* client_;
    IconBar* icon_bar_;
    StatusLine* status_;
    QWidget* view_container_;
    QPointer<QWidget> control_bar_;
    std::unique_ptr<HelpViewer> own_help_viewer_;
    HelpViewer* help_viewer_;
    bool help_pointer_ = false;
    bool end_without_close_ = false;
    // A floating bar made before the window was shown waits to be placed until it is.
    bool place_bar_when_shown_ = false;
    // Where the program put the floating bar at the main window's corner; none once it was
    // put elsewhere.
    std::optional<QPoint> bar_corner_;
    void place_floating_bar();
};

}  // namespace varnola
