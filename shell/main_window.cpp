/*
 * Builds the program's main window and routes its commands, messages and help requests. Menus,
 * accelerators, the icon bar and the status line hand a command number to dispatch, which runs a
 * function key's binding or looks up the handler in handlers_; MessageEvents go through event to
 * MAINWNDPROC instead. lay_out places the icon bar, control bar, view container and status line
 * from display_flags_, and must run again after a change of flags, bars or size. An event filter
 * on the whole application handles F1 and the Shift+F1 help pointer, using the help context stack
 * that menus and dialogs keep current.
 */
#include "shell/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>

#include "controls/button_menu_item.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "shell/autostart.h"
#include "shell/function_key_dialog.h"
#include "shell/help_viewer.h"
#include "shell/icon_bar.h"
#include "shell/status_line.h"
#include "shell/utilities_menu.h"
#include "store/system_clipboard.h"

namespace varnola {
namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);

constexpr const char kTitle[] = "VARNOLA FOR WINDOWS";
constexpr int kControlBarGap = 5;
constexpr int kMessageHelp = msg::kHelp;
constexpr int kMessageUserSetup = msg::kRepeatUserSetup;
constexpr int kMessageEndRun = msg::kEndRun;
// The wparam of the help message when F1 was pressed in an open menu; MAINWNDPROC then also
// updates the menu bar.
constexpr int kFromMenu = 2;
constexpr char kMessageBoxNumber[] = "2048";
constexpr int kMessageUserChanged = 1049;  // to the view container after a new user set-up

struct Accelerator {
    QKeyCombination keys;
    int command;
};

// "VelmoAccel". Ctrl+M is a key combination of its own, so Enter never toggles the menu bar.
const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_P, num(Cmd::Print)},
    {Qt::CTRL | Qt::Key_S, num(Cmd::NewSchedule)},
    {Qt::CTRL | Qt::Key_T, num(Cmd::NewTodo)},
    {Qt::CTRL | Qt::Key_E, num(Cmd::NewEvent)},
    {Qt::CTRL | Qt::Key_Z, num(Cmd::SnapMode)},
    {Qt::CTRL | Qt::Key_M, num(Cmd::ToggleMenuBar)},
    {Qt::CTRL | Qt::Key_G, num(Cmd::GotoDate)},
    {Qt::CTRL | Qt::Key_PageUp, num(Cmd::PrevYear)},
    {Qt::CTRL | Qt::Key_PageDown, num(Cmd::NextYear)},
    {Qt::CTRL | Qt::Key_Up, num(Cmd::PrevMonth)},
    {Qt::CTRL | Qt::Key_Down, num(Cmd::NextMonth)},
};

// Relies on the twelve commands F1 to F12 having consecutive numbers, as do the sums with an index
// in build_accelerators and dispatch.
bool is_function_key_command(int command) {
    return command >= num(Cmd::FunctionKeyF1) && command <= num(Cmd::FunctionKeyF12);
}

// A widget counts as inside itself, and a null w gives false.
bool inside(const QWidget* w, const QWidget* ancestor) {
    for (; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

// The order matters: set_calendar_name writes to status_, and lay_out uses icon_bar_,
// view_container_ and status_ without a null test, so these are created before the first call of
// either.
MainWindow::MainWindow(MainWindowContext context, QWidget* parent)
    : QMainWindow(parent),
      ctx_(std::move(context)),
      function_keys_(ctx_.function_keys),
      display_flags_(ctx_.display_flags),
      view_mode_(ctx_.view_mode) {
    setObjectName("VARNOLA");
    setProperty("windowClass", "VARNOLA");
    setWindowTitle("VARNOLA");
    setMinimumSize(216, 280);
    // A year of 0 in the context means that no date was given.
    if (ctx_.today.year == 0) ctx_.today = program_clock().now();
    // A stack from the context is borrowed and must outlive the window; otherwise the window owns
    // one that starts with the Index context. The other methods use help_ and need not know which
    // it is. The help viewer below follows the same pattern.
    if (ctx_.help) {
        help_ = ctx_.help;
    } else {
        own_help_ = std::make_unique<HelpContextStack>();
        help_ = own_help_.get();
        help_->push(num(HelpContext::Index));
    }
    // At least one of the two bars is always on.
    if (!(display_flags_ & (kMenuBarShown | kIconBarShown))) display_flags_ |= kMenuBarShown;

    client_ = new QWidget(this);
    client_->setObjectName("client");
    client_->setAutoFillBackground(true);
    QPalette pal = client_->palette();
    pal.setColor(QPalette::Window, kLightGrey);
    client_->setPalette(pal);
    client_->installEventFilter(this);
    setCentralWidget(client_);

    icon_bar_ = new IconBar(ctx_.today, ctx_.second_overflow_picture, client_);
    icon_bar_->set_view_mode(view_mode_);
    icon_bar_->on_command = [this](int c) { dispatch(c); };
    icon_bar_->on_hover_help = [this](int n) { show_status_help(n); };
    view_container_ = new QWidget(client_);
    view_container_->setObjectName("ViewArea");
    status_ = new StatusLine(client_);
    status_->on_command = [this](int c) { dispatch(c); };
    status_->on_hover_help = [this](int n) { show_status_help(n); };
    set_calendar_name(ctx_.calendar_name);

    if (ctx_.help_viewer) {
        help_viewer_ = ctx_.help_viewer;
    } else {
        own_help_viewer_ = std::make_unique<HelpViewer>();
        help_viewer_ = own_help_viewer_.get();
    }

    build_menu();
    build_accelerators();

    handlers_[num(Cmd::HelpIndex)] = [this] {
        HelpContextGuard guard(*help_, num(HelpContext::Index));
        show_help(num(HelpContext::Index));
    };
    handlers_[num(Cmd::HowTo)] = [this] {
        HelpContextGuard guard(*help_, num(HelpContext::HowTo));
        show_help(num(HelpContext::HowTo));
    };
    handlers_[num(Cmd::ToggleMenuBar)] = [this] { toggle_bar(kMenuBarShown); };
    handlers_[num(Cmd::ToggleIconBar)] = [this] { toggle_bar(kIconBarShown); };
    handlers_[num(Cmd::ToggleControlBar)] = [this] { toggle_control_bar(); };
    handlers_[num(Cmd::FilterSelf)] = [this] { toggle_filter(kFilterSelf); };
    handlers_[num(Cmd::FilterResources)] = [this] { toggle_filter(kFilterOthers); };
    handlers_[num(Cmd::FunctionKeys)] = [this] { run_function_key_dialog(); };
    handlers_[num(Cmd::StartWithWindows)] = [this] { start_with_windows(); };
    handlers_[num(Cmd::Utilities)] = [this] { show_utilities_menu(*this, ctx_.embedded); };
    handlers_[num(Cmd::Login)] = [this] {
        // A login cancelled leaves everything as it was.
        if (MAINWNDPROC(kMessageUserSetup, 0, 0) != 0)
            send_message(view_container_, kMessageUserChanged);
    };
    // Shift counts when it is held down now or when the command came through dispatch_with_shift.
    // on_purge runs before close, and so before on_close.
    handlers_[num(Cmd::Exit)] = [this] {
        const bool shift = shift_given_ ||
                           (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        // Whatever runs inside the offer is not shifted.
        shift_given_ = false;
        if (on_purge) on_purge(shift);
        close();
    };
    // View n has the command DayView + n - 1, so view 3 is DayView + 2. The handler asks the
    // container to switch and leaves view_mode_ alone; that changes in set_view_mode.
    // view_container_ is read when the command runs, so a container set later gets the message.
    for (int view = 1; view <= 6; ++view) {
        handlers_[num(Cmd::DayView) + view - 1] = [this, view] {
            if (view != view_mode_) post_message(view_container_, msg::kSwitchView, view);
        };
    }

    // Installed on the application because F1 must also be caught in dialogs, menus and other
    // windows, whose events never pass through this one.
    qApp->installEventFilter(this);
    set_main_window_object(this);
    set_user_name(ctx_.user_name);
    resize(640, 480);
    lay_out();
}

// The filter comes off before the members are destroyed, so no event reaches eventFilter while
// they go. The global pointer is cleared only if it still names this window, which leaves a later
// window's registration alone.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    if (main_window_object() == this) set_main_window_object(nullptr);
}

// The result of MAINWNDPROC is stored in the event itself, since the bool returned here only tells
// Qt that the event was handled.
bool MainWindow::event(QEvent* e) {
    if (MessageEvent* m = as_message(e)) {
        m->set_result(MAINWNDPROC(m->message(), m->w(), m->l()));
        return true;
    }
    return QMainWindow::event(e);
}

// With the name Office the title reads "VARNOLA FOR WINDOWS (Office)"; an empty name leaves out
// the brackets. Both arguments are filled in one pass, so a "%1" in the name stays as it is.
void MainWindow::set_user_name(const QString& name) {
    ctx_.user_name = name;
    setWindowTitle(name.isEmpty() ? QString(kTitle) : QStringLiteral("%1 (%2)").arg(kTitle, name));
}

void MainWindow::set_calendar_name(const QString& name) {
    ctx_.calendar_name = name;
    status_->set_message(
        QStringLiteral("Welcome to Varnola. You are using the calendar - %1.").arg(name));
}

// A key without a binding is written as 0 and not left out, so the position in the list still
// tells the key.
QString MainWindow::function_keys_text() const {
    QStringList keys;
    for (int k : function_keys_) keys << QString::number(k);
    return keys.join(',');
}

// Records the view and updates the picker's picture; it does not switch the view itself.
void MainWindow::set_view_mode(int view) {
    view_mode_ = view;
    icon_bar_->set_view_mode(view);
}

void MainWindow::build_menu() {
    menu_bar_ = new QMenuBar(this);
    menu_bar_->setObjectName("VelmoMenu");
    setMenuBar(menu_bar_);
    const auto titles = menu_titles();
    for (size_t pos = 0; pos < titles.size(); ++pos) {
        QMenu* popup = menu_bar_->addMenu(titles[pos]);
        // The menus' help contexts must be consecutive and in the order of menu_titles: the first
        // menu gets MenuFile, the third MenuFile + 2. The same number serves as object name and as
        // help context.
        popup->setObjectName(QString::number(num(HelpContext::MenuFile) + static_cast<int>(pos)));
        popups_.push_back(popup);
        const int context = num(HelpContext::MenuFile) + static_cast<int>(pos);
        // Opening a menu resets the help stack to the menu's number, and hovering over an item
        // resets it to the item's command, so F1 in a menu asks for the page of what is marked.
        connect(popup, &QMenu::aboutToShow, this, [this, context] {
            help_->reset_to(context);
            status_->set_message(QString());
        });
        connect(popup, &QMenu::aboutToHide, this, [this] {
            help_->reset_depth();
            status_->set_message(QString());
        });
    }
    // The key joins the menu's index and the submenu's title, so equal titles in two menus stay
    // two submenus. The first item that names a submenu creates it at that place; later ones are
    // added to it.
    std::map<QString, QMenu*> submenus;
    for (const MenuItemDef& item : menu_items()) {
        QMenu* target = popups_[item.popup];
        if (item.submenu) {
            const QString key = QStringLiteral("%1/%2").arg(item.popup).arg(item.submenu);
            auto it = submenus.find(key);
            if (it == submenus.end()) {
                // For the item that creates the submenu the separator goes into the parent menu,
                // above the submenu; for a later item it goes inside the submenu.
                if (item.separator_before) target->addSeparator();
                it = submenus.emplace(key, target->addMenu(item.submenu)).first;
            } else if (item.separator_before) {
                it->second->addSeparator();
            }
            target = it->second;
        } else if (item.separator_before) {
            target->addSeparator();
        }
        QAction* action = target->addAction(QString::fromLatin1(item.text));
        const int command = num(item.command);
        action->setObjectName(QString::number(command));
        action->setCheckable(item.checkable);
        connect(action, &QAction::triggered, this, [this, command] { dispatch(command); });
        // update_menu_state and menu_action find the items by command number through this map.
        actions_[command] = action;
    }
    // Every item of the menus is drawn as one of the program's buttons.
    auto* button_look = new ButtonMenuStyle;
    // QWidget::setStyle does not take ownership of a style, so the window becomes its parent and
    // deletes it.
    button_look->setParent(this);
    // findChildren also returns nested submenus. The loop has to follow the building of the items,
    // or submenus created later would miss both the style and the status help.
    for (QMenu* menu : menu_bar_->findChildren<QMenu*>()) {
        menu->setStyle(button_look);
        connect(menu, &QMenu::hovered, this, [this](QAction* action) {
            bool ok = false;
            const int command = action->objectName().toInt(&ok);
            // Entries that open a submenu have no number as object name and are passed over.
            if (!ok) return;
            help_->reset_to(command);
            show_status_help(command);
        });
    }
    // The E-Mail item is not offered.
    if (QAction* mail = actions_[num(Cmd::EMail)]) {
        mail->setVisible(false);
        popups_[7]->removeAction(mail);
        // Erased here so that menu_action cannot hand out a pointer that deleteLater is about to
        // free.
        actions_.erase(num(Cmd::EMail));
        mail->deleteLater();
    }
    // Looked up each time the menu opens, because other programs can change the clipboard in
    // between.
    connect(popups_[1], &QMenu::aboutToShow, this,
            [this] { actions_[num(Cmd::Paste)]->setEnabled(clipboard_has_activity()); });
    update_menu_state();
    menu_bar_->setVisible(menu_bar_shown());
}

// Each accelerator is an action of the window that calls dispatch with its command. They are
// separate from the menu's actions, so enabling or checking a menu item does not affect them.
void MainWindow::build_accelerators() {
    auto add = [this](QKeySequence keys, int command, const QString& name) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setShortcut(keys);
        // Like the accelerator table of the message loop: active in every window of the
        // program except under a modal dialog, whether or not the menu bar is shown.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, [this, command] { dispatch(command); });
        addAction(action);
    };
    for (const Accelerator& a : kAccelerators)
        add(QKeySequence(a.keys), a.command, QStringLiteral("VelmoAccel.%1").arg(a.command));
    // For i = 2 this ties F3 to FunctionKeyF1 + 2; Qt's key codes for F1 to F12 are consecutive
    // too. The binding is looked up when the key is pressed, so a changed binding needs no new
    // action.
    for (int i = 0; i < 12; ++i)
        add(QKeySequence(Qt::Key(Qt::Key_F1 + i)), num(Cmd::FunctionKeyF1) + i,
            QStringLiteral("VelmoAccel.F%1").arg(i + 1));
}

// The commands named here must have an item in menu_items: operator[] yields null for an unknown
// number, and the result is used untested. For the same reason it can run only once build_menu has
// filled actions_.
void MainWindow::update_menu_state() {
    actions_[num(Cmd::ToggleMenuBar)]->setChecked(menu_bar_shown());
    actions_[num(Cmd::ToggleIconBar)]->setChecked(icon_bar_shown());
    actions_[num(Cmd::FilterSelf)]->setChecked(filter_bits_ & kFilterSelf);
    actions_[num(Cmd::FilterResources)]->setChecked(filter_bits_ & kFilterOthers);
    actions_[num(Cmd::UpdateObject)]->setEnabled(ctx_.embedded);
}

QMenu* MainWindow::menu_popup(int position) const {
    return position >= 0 && position < static_cast<int>(popups_.size()) ? popups_[position]
                                                                        : nullptr;
}

// Uses find, since operator[] would add an empty entry for an unknown command.
QAction* MainWindow::menu_action(int command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Runs a command as if Shift were held. The flag is read by the Exit handler, which clears it
// before calling on_purge.
void MainWindow::dispatch_with_shift(int command) {
    shift_given_ = true;
    dispatch(command);
    shift_given_ = false;
}

// A function key goes to run_function_key, which calls back here with the bound command; as that
// may not be a function key itself, the nesting ends there. A number without a handler, or with an
// empty one, is ignored.
void MainWindow::dispatch(int command) {
    if (is_function_key_command(command)) {
        run_function_key(command - num(Cmd::FunctionKeyF1));
        return;
    }
    auto it = handlers_.find(command);
    if (it != handlers_.end() && it->second) it->second();
}

// Replaces a handler set by the constructor, if there is one. An empty function turns the command
// off.
void MainWindow::set_command_handler(int command, std::function<void()> handler) {
    // The function keys always run their bindings.
    if (is_function_key_command(command)) return;
    handlers_[command] = std::move(handler);
}

// The index is 0 for F1 and 11 for F12: F3 arrives as FunctionKeyF1 + 2 and runs
// function_keys_[2]. A binding of 0 means that the key does nothing.
void MainWindow::run_function_key(int index) {
    const int command = function_keys_[index];
    // A binding to another function key would dispatch again without end.
    if (command == 0 || is_function_key_command(command)) return;
    dispatch(command);
}

// Answers the messages sent to the window; its return value is the message's result, and an
// unknown message gives 0.
intptr_t MainWindow::MAINWNDPROC(int message, intptr_t wparam, intptr_t lparam) {
    switch (message) {
        case kMessageHelp:
            show_help(help_->current());
            if (wparam == kFromMenu) menu_bar_->update();
            return 0;
        // Without an on_user_setup callback the set-up counts as run. The Login handler relies on
        // the result: it tells the view container about a new user when this is not 0.
        case kMessageUserSetup:
            // 1 when the set-up ran, 0 when its login was cancelled.
            if (on_user_setup && !on_user_setup()) return 0;
            set_user_name(ctx_.user_name);
            return 1;
        case msg::kFontChanged:
            return send_message(view_container_, msg::kFontChanged, wparam, lparam);
        case kMessageEndRun:
            // Makes closeEvent skip on_close, so this way of ending differs from an ordinary
            // close.
            end_without_close_ = true;
            close();
            return 0;
        default:
            return 0;
    }
}

void MainWindow::show_help(int context) {
    // Context 0 stands for no help page, and nothing is opened.
    if (context == 0) return;
    help_viewer_->show_context(context, this);
}

// The guard lives until exec returns, so F1 pressed in the dialog finds help_context on the stack
// when MAINWNDPROC asks for the current one.
int MainWindow::run_modal(QDialog& dialog, int help_context) {
    HelpContextGuard guard(*help_, help_context);
    return dialog.exec();
}

int MainWindow::show_message(const QString& text, const QString& title, uint32_t flags) {
    HelpContextGuard guard(*help_, num(HelpContext::Index));
    return message_box(this, text.toStdString(), title.toStdString(), flags);
}

// The text for a number can depend on which bars, filters and view are on, so the present state is
// passed along with it.
void MainWindow::show_status_help(int number) {
    StatusHelpState state;
    state.menu_bar_shown = menu_bar_shown();
    state.icon_bar_shown = icon_bar_shown();
    state.filter_bits = filter_bits_;
    state.view_mode = view_mode_;
    status_->set_message(status_help_text(number, state));
}

// Works on a copy of the flags, so a refused change leaves display_flags_ untouched. With just the
// menu bar on, toggling it would leave neither bit set, and the warning appears instead.
void MainWindow::toggle_bar(uint16_t bit) {
    const uint16_t flags = display_flags_ ^ bit;
    if (!(flags & (kMenuBarShown | kIconBarShown))) {
        show_message("Cannot turn off both Menu and Control Icons !\n", "VARNOLA - Warning",
                     mb::kOk | mb::kIconExclamation);
        return;
    }
    display_flags_ = flags;
    if (bit == kMenuBarShown) menu_bar_->setVisible(menu_bar_shown());
    update_menu_state();
    lay_out();
}

// Flips between fixed and floating; lay_out notices that the bar's window state no longer matches
// the flag and changes its parent.
void MainWindow::toggle_control_bar() {
    display_flags_ ^= kControlBarFixed;
    lay_out();
}

// If one of the given bits is set they are all cleared, otherwise all are set. The menu's check
// marks, the views and the status line each show the filter and are told in turn.
void MainWindow::toggle_filter(int bits) {
    filter_bits_ = (filter_bits_ & bits) ? (filter_bits_ & ~bits) : (filter_bits_ | bits);
    update_menu_state();
    post_message(view_container_, msg::kReloadAll);
    status_->set_filter_bits(filter_bits_);
}

void MainWindow::run_function_key_dialog() {
    FunctionKeyDialog dialog(
        function_keys_,
        [this](const QString& text, const QString& title, uint32_t flags) {
            return show_message(text, title, flags);
        },
        [this] { post_help(0); }, this);
    // Bindings are taken over only when the dialog is accepted; on Cancel the old ones stay.
    if (run_modal(dialog, FunctionKeyDialog::kNumber) == QDialog::Accepted)
        function_keys_ = dialog.bindings();
}

void MainWindow::start_with_windows() {
    const int answer = show_message("Do you want to start Varnola everytime with Windows ?",
                                    "Question", mb::kYesNo | mb::kIconQuestion);
    // Closing the box without Yes or No changes nothing. No is a real answer and goes on to update
    // both the run list and the autostart entry.
    if (answer != mb::kAnswerYes && answer != mb::kAnswerNo) return;
    const bool yes = answer == mb::kAnswerYes;
    // Both callbacks are needed, and the list is written back only if its text changed.
    if (ctx_.read_run_list && ctx_.write_run_list) {
        const QString list = ctx_.read_run_list();
        const QString updated = updated_run_list(list, yes);
        if (updated != list) ctx_.write_run_list(updated);
    }
    QString error;
    if (!set_autostart_entry(yes, QCoreApplication::applicationFilePath(), &error))
        show_message(error, "Error", mb::kOk | mb::kIconStop);
}

// Takes ownership: the old container is deleted and the new one becomes a child of client_. The
// container must not be null, nor the one already in place, which would be deleted before use.
void MainWindow::set_view_container(QWidget* container) {
    delete view_container_;
    view_container_ = container;
    view_container_->setParent(client_);
    view_container_->show();
    lay_out();
}

// Null removes the bar. A new bar starts as a child of client_ even when the flag says floating;
// lay_out takes that as the sign to make it a tool window and place it.
void MainWindow::set_control_bar(QWidget* bar) {
    delete control_bar_;
    control_bar_ = bar;
    if (bar) bar->setParent(client_, Qt::Widget);
    lay_out();
}

// y is the top edge of what is still free. With the icon bar on and a fixed control bar of 400 by
// 30 in a client 640 wide, the bar stands at x 120, y 55, and the view starts at 50 + 5 + 30 + 5 =
// 90.
void MainWindow::lay_out() {
    const int w = client_->width();
    const int h = client_->height();
    int y = 0;
    icon_bar_->setGeometry(0, 0, w, icon_bar_shown() ? IconBar::kHeight : 0);
    icon_bar_->setVisible(icon_bar_shown());
    y = icon_bar_shown() ? IconBar::kHeight : 0;
    if (control_bar_) {
        const QSize bar_size = control_bar_->sizeHint().expandedTo(control_bar_->minimumSize());
        if (control_bar_fixed()) {
            // setParent hides a widget, hence the show after the bar has its place.
            if (control_bar_->isWindow()) control_bar_->setParent(client_, Qt::Widget);
            // Centred under the icon bar, 5 pixels above and below it.
            control_bar_->setGeometry((w - bar_size.width()) / 2, y + kControlBarGap,
                                      bar_size.width(), bar_size.height());
            control_bar_->show();
            y += kControlBarGap + bar_size.height() + kControlBarGap;
        } else if (!control_bar_->isWindow()) {
            // Floating: a tool window of the main window, kept above it, at its top right
            // corner (or where it stood at the last exit, for the bar of the start).
            control_bar_->setParent(this, Qt::Tool);
            control_bar_->resize(bar_size);
            if (isVisible()) {
                control_bar_->move(geometry().topRight() - QPoint(bar_size.width(), 0));
                control_bar_->show();
                // Read back after the move; resizeEvent compares the bar's place with this to tell
                // whether the user has moved it.
                bar_corner_ = control_bar_->pos();
            } else {
                // Before the window is shown its place and size are not final, so showEvent takes
                // over the placing.
                place_bar_when_shown_ = true;
            }
        }
    }
    // In a very low window the bars can use up the height; the view then gets 0 and not a negative
    // height.
    view_container_->setGeometry(0, y, w, std::max(0, h - StatusLine::kHeight - y));
    status_->setGeometry(0, h - StatusLine::kHeight, w, StatusLine::kHeight);
    client_->update();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    lay_out();
    // A floating bar the user has not moved from the corner stays at the corner (a start
    // that maximises the window resizes it after the bar was placed).
    if (control_bar_ && control_bar_->isWindow() && bar_corner_ &&
        control_bar_->pos() == *bar_corner_) {
        // A window whose client geometry starts at x 100 and is 640 wide has its right edge at
        // 739, so a bar 200 wide goes to x 539.
        control_bar_->move(geometry().topRight() - QPoint(control_bar_->width(), 0));
        bar_corner_ = control_bar_->pos();
    }
    if (isMaximized()) {
        view_container_->repaint();
        post_message(view_container_, msg::kReloadAll);
    }
}

// The close is accepted in every case; on_close can act on it but not stop it. The signal comes
// last, when help viewer and floating bar are already out of sight.
void MainWindow::closeEvent(QCloseEvent* e) {
    if (!end_without_close_ && on_close) on_close();
    e->accept();
    help_viewer_->close();
    // Hidden, not closed: closing the floating bar would fix it again.
    if (control_bar_ && control_bar_->isWindow()) control_bar_->hide();
    emit closed();
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!place_bar_when_shown_) return;
    // Cleared first, so that hiding and showing the window again does not move the bar.
    place_bar_when_shown_ = false;
    // Once the window has its shown size (a maximised start resizes it after the show).
    QMetaObject::invokeMethod(this, &MainWindow::place_floating_bar, Qt::QueuedConnection);
}

void MainWindow::place_floating_bar() {
    // The call was queued, so the bar may have been removed or fixed in the meantime.
    if (!control_bar_ || !control_bar_->isWindow()) return;
    const QSize size = control_bar_->size();
    QPoint at = geometry().topRight() - QPoint(size.width(), 0);
    // The place of the last exit, unless no screen shows the bar's middle there any more.
    const bool kept = ctx_.navigation_bar_at &&
                      QGuiApplication::screenAt(*ctx_.navigation_bar_at +
                                                QPoint(size.width() / 2, size.height() / 2));
    if (kept) at = *ctx_.navigation_bar_at;
    // The saved place is used up here; a later placing goes to the corner.
    ctx_.navigation_bar_at.reset();
    control_bar_->move(at);
    control_bar_->show();
    // bar_corner_ is set only for a bar placed at the corner, so resizeEvent does not drag along
    // one that returned to its saved place.
    bar_corner_.reset();
    if (!kept) bar_corner_ = control_bar_->pos();
}

// Gives no place for a missing or fixed bar, which has no position of its own to keep.
std::optional<QPoint> MainWindow::navigation_bar_place() const {
    if (!control_bar_ || !control_bar_->isWindow()) return std::nullopt;
    return control_bar_->pos();
}

void MainWindow::post_help(int wparam) { post_message(this, kMessageHelp, wparam); }

// Climbs from the clicked widget to the direct child of the icon bar, whose object name is its
// number, and opens the page for it. The control bar has one page for all its parts. The result
// tells whether a page was asked for.
bool MainWindow::help_pointer_click(QWidget* target) {
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (w == icon_bar_) return false;
        if (w->parentWidget() == icon_bar_) {
            const int context = help_pointer_context(w->objectName().toInt());
            if (context) show_help(context);
            return context != 0;
        }
    }
    if (control_bar_ && inside(target, control_bar_)) {
        show_help(num(HelpContext::ControlBar));
        return true;
    }
    return false;
}

// Serves two installations: on client_ for layout and the frame around the fixed bar, and on the
// application for the help keys and the help pointer.
bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == client_) {
        // LayoutRequest: the fixed navigation bar changed its size (the Chart's zoom buttons).
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest) {
            lay_out();
        } else if (e->type() == QEvent::Paint && control_bar_ && control_bar_fixed() &&
                   !control_bar_->isWindow()) {
            // The client's background is already filled when its paint event arrives, so the frame
            // drawn here stays. For a bar covering x 120 to 519 the white rectangle has its sides
            // at 118 and 521, and the dark right line is at 520.
            QPainter p(client_);
            const QRect r = control_bar_->geometry().adjusted(-2, -2, 1, 1);
            p.setPen(Qt::white);
            p.drawRect(r);
            p.setPen(kDarkGrey);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        return false;
    }
    const QEvent::Type type = e->type();
    // Qt sends ShortcutOverride before it tries the shortcuts. Accepting it brings F1 back as an
    // ordinary KeyPress instead of firing the F1 accelerator, so both types must be handled.
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F1) return false;
        if (key->modifiers() == Qt::ShiftModifier) {
            // The test of help_pointer_ keeps a second Shift+F1 from stacking another override
            // cursor, which the single restore below would not remove.
            if (type == QEvent::KeyPress && !help_pointer_) {
                help_pointer_ = true;
                QApplication::setOverrideCursor(Qt::WhatsThisCursor);
            }
            return type == QEvent::KeyPress;
        }
        if (key->modifiers() != Qt::NoModifier) return false;
        // While a menu is open the keys go to it, whatever the focus object is.
        const bool in_menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        const bool in_dialog = !in_menu && QApplication::activeModalWidget() != nullptr;
        // A modeless window whose help context is current (the day list window) asks for
        // its page as a dialog does.
        const QWidget* active = QApplication::activeWindow();
        // A window without the property gives 0, which means it has no context of its own.
        const int own_context =
            active && active != this ? active->property("helpContext").toInt() : 0;
        const bool in_modeless = !in_menu && !in_dialog && own_context != 0 &&
                                 help_->depth() > 0 && help_->current() == own_context;
        // Plain F1 in the main window passes through and runs its binding as a function key.
        if (!in_menu && !in_dialog && !in_modeless) return false;
        // Keep F1 from the accelerator table: in dialogs and menus it asks for help.
        e->accept();
        // The same key press also arrives as ShortcutOverride; asking for help at both would open
        // the page twice.
        if (type == QEvent::KeyPress) {
            // A message box stands for help context 10, whoever opened it.
            QWidget* modal = QApplication::activeModalWidget();
            if (!in_menu && modal && modal->objectName() == QLatin1String(kMessageBoxNumber)) {
                // Shows the Index page directly, without asking the help stack, which may hold
                // another context at this moment. Queued, so the key event is finished first.
                QMetaObject::invokeMethod(
                    this, [this] { show_help(num(HelpContext::Index)); }, Qt::QueuedConnection);
            } else {
                post_help(in_menu ? kFromMenu : 0);
            }
        }
        return true;
    }
    if (help_pointer_ && type == QEvent::MouseButtonPress) {
        // The first press ends the pointer mode, whether or not it hits something with a page, and
        // is swallowed so that the clicked button does not also run its command.
        help_pointer_ = false;
        QApplication::restoreOverrideCursor();
        auto* mouse = static_cast<QMouseEvent*>(e);
        // Qt delivers the press to the widget under the pointer.
        QWidget* target = qobject_cast<QWidget*>(watched);
        // The application's filter also sees events for objects that are not widgets, such as the
        // native window; then the widget is looked up by its place on the screen.
        if (!target) target = QApplication::widgetAt(mouse->globalPosition().toPoint());
        help_pointer_click(target);
        return true;
    }
    return false;
}

}  // namespace varnola
