/*
 * Lets the user pick, find, attach or create the calendar in use, through modal dialogs that share
 * one CalendarChoiceContext by reference. No Calendar leads on to QuickSetup or to the Use
 * Calendar list, whose result goes through attach_calendar; both Use Calendar dialogs leave their
 * choice in chosen(). Their searches run in search_calendars on the interface thread, which
 * handles events as it goes, so until it ends the buttons that could start other work stay
 * disabled and reject() only raises a flag. QuickSetup is started through run_quick_setup, which
 * lends the context a fresh user record while the dialog is open.
 */
#include "shell/calendar_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "controls/look.h"
#include "shell/calendar_list_look.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "shell/help_context.h"
#include "store/user_config_record.h"

namespace varnola {
namespace {

// Dialogs and controls carry their number as object name in decimal, so the "QuickSetup..."
// button, 1206, is named "1206".
QString id(int n) { return QString::number(n); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Keeps at most max_chars characters of a typed text (never half a character).
std::string typed(const QLineEdit* edit, int max_chars) {
    // The cut is made on the QString, before the conversion to UTF-8, so the limit does not count
    // bytes: 99 letters "é" pass a limit of 99 and become 198 bytes.
    return ss(edit->text().left(max_chars));
}

// Fills the number into the fixed text: a count of 3 gives "3 calendars found."
QString found_count_text(int count) {
    return QString(calendar_dialog_text::kFoundCount).replace("%d", QString::number(count));
}

// The search behind "&Find..." of both Use Calendar dialogs: asks for the filesystems, then
// walks them, letting the dialog's events through so that Cancel can stop it.
struct SearchOutcome {
    // False when Search Drives was cancelled. The callers need it to tell that case from a search
    // that found nothing, since count is 0 in both.
    bool ran = false;
    int count = 0;
};

// Returns only when the walk is over. searching and cancel_requested are the calling dialog's own
// members, taken by reference because its reject() reads the one and sets the other while the walk
// runs. store_flag goes in as the first state of the "S&tore" box and comes back changed only when
// Search Drives was accepted.
SearchOutcome search_calendars(CalendarChoiceContext& ctx, QWidget* parent, bool& store_flag,
                               bool& searching, bool& cancel_requested,
                               const std::function<void()>& clear,
                               const std::function<void(const QString&)>& status,
                               const std::function<void(const CalendarEntry&)>& found) {
    SearchOutcome outcome;
    SearchDrivesDialog drives(ctx, store_flag, parent);
    if (drives.exec() != QDialog::Accepted) return outcome;
    store_flag = drives.store();
    outcome.ran = true;
    // Cleared only after Search Drives was accepted, so cancelling it leaves the entries already
    // shown in place.
    clear();
    searching = true;
    // A request left over from an earlier search would otherwise stop this one at its first poll.
    cancel_requested = false;
    FindCallbacks cb;
    cb.poll = [&] {
        // Handles waiting events for at most 20 ms a call. The walk runs on the same thread, so
        // without this the Cancel click would not arrive and the status line would not repaint
        // until the end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        bool asked = cancel_requested;
        cancel_requested = false;  // a No to the question lets the search go on
        return asked;
    };
    cb.status = [&](const std::string& text) { status(qs(text)); };
    cb.found = [&](const std::string& dir, const std::string& name) { found({dir, name}); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The folder QuickSetup offers lies under a hidden folder the walk of a filesystem
    // skips, so it is searched on its own, first.
    std::vector<std::string> roots{
        std::filesystem::path(default_calendar_dir()).parent_path().string()};
    // With default_calendar_dir() at /home/u/.local/share/varnola/DATA, the first root is
    // /home/u/.local/share/varnola; the chosen mount points follow in list order. Choosing no
    // filesystem still searches that first root.
    roots.insert(roots.end(), drives.chosen().begin(), drives.chosen().end());
    FindResult result = find_calendars(*ctx.store, roots, ctx.varnola_ini, store_flag, cb);
    QApplication::restoreOverrideCursor();
    searching = false;
    outcome.count = result.count;
    return outcome;
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path; a relative or empty value falls back to
// HOME. With XDG_DATA_HOME=/data the result is /data/varnola/DATA. The path is only put together
// here: nothing is created or checked on disk.
std::string default_calendar_dir() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "") + "/.local/share";
    }
    return base + "/varnola/DATA";
}

// ---- CalendarDialogBase ---------------------------------------------------------------------

CalendarDialogBase::CalendarDialogBase(int number, const QString& title,
                                       CalendarChoiceContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), number_(number) {
    setObjectName(id(number));
    setWindowTitle(title);
    apply_program_look(this);
}

// Wraps the modal loop so that the help context matches the open dialog. The pushes nest: No
// Calendar, its list and that list's Search Drives stack 2058, 2046 and 2049, and each pop
// uncovers the dialog below. push and pop must stay paired around QDialog::exec().
int CalendarDialogBase::exec() {
    if (ctx_.help_stack) ctx_.help_stack->push(number_);
    // The size must be settled before the centring below, which works from rect().
    adjustSize();
    // Centred over the parent; the set-up dialogs, which may come before any window, over
    // the desktop.
    QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area = over && over->isVisible() ? over->frameGeometry()
                 : screen()                ? screen()->availableGeometry()
                                           : QRect();
    // In an area of 1000 by 800 at the origin, a dialog of 300 by 200 has its centre at (149, 99);
    // taken from the area's centre (499, 399) that puts its corner at (350, 300). Without a valid
    // area the placement is left to the window system.
    if (area.isValid()) move(area.center() - rect().center());
    int result = QDialog::exec();
    if (ctx_.help_stack) ctx_.help_stack->pop();
    return result;
}

void CalendarDialogBase::keyPressEvent(QKeyEvent* e) {
    // Only the bare key is taken; F1 with Shift or another modifier goes on to QDialog. The plain
    // key is used up here even when no show_help is set.
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        if (ctx_.show_help) ctx_.show_help(number_);
        return;
    }
    QDialog::keyPressEvent(e);
}

QLabel* CalendarDialogBase::framed_label(const QString& text) {
    auto* label = new QLabel(text, this);
    // Plain text shows "<" or "&lt;" as typed and is also what a mnemonic needs: the "&" in a
    // label's text works as a shortcut only for plain text and once setBuddy() has named the field
    // it jumps to.
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMargin(2);
    return label;
}

ElidedLine* CalendarDialogBase::elided_line(int number) {
    // As wide as the longest fixed text these lines show, so that one is never cut.
    QString widest;
    // The longest is picked by number of characters, not by pixels: the three texts have 50, 51
    // and 38, so kNoneListed2 sets the width. A longer fixed text shown in these lines has to be
    // added to this list.
    for (const char* t : {calendar_dialog_text::kNoneListed1, calendar_dialog_text::kNoneListed2,
                          calendar_dialog_text::kSelectFound})
        if (QString(t).size() > widest.size()) widest = t;
    auto* line = new ElidedLine(widest, this);
    line->setObjectName(id(number));
    return line;
}

QLabel* CalendarDialogBase::text_line(int number) {
    auto* label = new QLabel(this);
    label->setObjectName(id(number));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* CalendarDialogBase::button(const QString& text, int number) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(id(number));
    // QDialog makes its push buttons auto-default, so the focused one would take over the Enter
    // key. Switched off, Enter stays with the button given setDefault(true), unless a dialog has
    // none.
    b->setAutoDefault(false);
    apply_program_button_look(b);
    // A button numbered kHelp is wired here, so the dialogs do not connect their "?" themselves.
    // The page follows number_, the dialog's own number.
    if (number == calendar_ctl::kHelp) {
        connect(b, &QPushButton::clicked, this, [this] {
            if (ctx_.show_help) ctx_.show_help(number_);
        });
    }
    return b;
}

// ---- Search Drives --------------------------------------------------------------------------

SearchDrivesDialog::SearchDrivesDialog(CalendarChoiceContext& ctx, bool store, QWidget* parent)
    : CalendarDialogBase(2049, "Search Drives", ctx, parent) {
    using namespace calendar_ctl;
    // Kept for the life of the dialog: row i of the list stands for roots_[i], and the "&Ok"
    // handler goes back from row to mount point by that index. Sorting the list or adding rows
    // elsewhere would break the match.
    roots_ = ctx.roots ? ctx.roots() : std::vector<SearchRoot>{};
    auto* label = framed_label("Select &drives to be searched");
    list_ = new QListWidget(this);
    list_->setObjectName(id(kDriveList));
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    label->setBuddy(list_);
    for (const SearchRoot& r : roots_) list_->addItem(qs(r.mount_point + "\t(" + r.kind + ")"));
    new TabStopDelegate(list_);
    store_ = new QCheckBox("S&tore", this);
    store_->setObjectName(id(kStore));
    store_->setChecked(store);
    QPushButton* all = button("&Select All", kSelectAll);
    QPushButton* ok = button("&Ok", kOk);
    ok->setDefault(true);
    QPushButton* cancel = button("&Cancel", kCancel);
    QPushButton* help = button("?", kHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(list_, 1, 0, 4, 1);
    grid->addWidget(store_, 5, 0);
    grid->addWidget(ok, 1, 1);
    grid->addWidget(cancel, 2, 1);
    grid->addWidget(all, 3, 1);
    grid->addWidget(help, 4, 1, Qt::AlignTop);
    list_->setMinimumWidth(260);
    // Tab goes in reading order: the list, the buttons beside it from the top, then "S&tore"
    // below the list.
    QWidget* chain[] = {list_, ok, cancel, all, help, store_};
    // Each call places one widget after its predecessor, so the pairs must be set from the front
    // of the chain to its end.
    for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);

    connect(all, &QPushButton::clicked, list_, &QListWidget::selectAll);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The mount point comes from roots_ and not from the row's text, which also holds a tab
        // and the kind in brackets. Nothing selected gives an empty chosen_ and still accepts.
        chosen_.clear();
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected()) chosen_.push_back(roots_[i].mount_point);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool SearchDrivesDialog::store() const { return store_->isChecked(); }

// ---- QuickSetup -----------------------------------------------------------------------------

QuickSetupDialog::QuickSetupDialog(CalendarChoiceContext& ctx, QWidget* parent)
    : CalendarDialogBase(2007, "Varnola QuickSetup", ctx, parent) {
    using namespace calendar_ctl;
    dir_ = new QLineEdit(qs(default_calendar_dir()), this);
    dir_->setObjectName(id(kSetupDirectory));
    calendar_name_ = new QLineEdit(this);
    calendar_name_->setObjectName(id(kSetupCalendarName));
    // The limits 127 here and 99 for the user name are repeated where set_up() reads the fields;
    // change them in both places.
    calendar_name_->setMaxLength(127);
    user_name_ = new QLineEdit(qs(ctx.user_name), this);
    user_name_->setObjectName(id(kSetupUserName));
    user_name_->setMaxLength(99);
    auto* dir_label = framed_label("Calendar &Directory");
    dir_label->setBuddy(dir_);
    auto* name_label = framed_label("Calendar Na&me");
    name_label->setBuddy(calendar_name_);
    auto* user_label = framed_label("&User Name");
    user_label->setBuddy(user_name_);
    QPushButton* setup = button("&Setup", kOk);
    setup->setDefault(true);
    QPushButton* cancel = button("&Cancel", kCancel);
    QPushButton* help = button("?", kHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(dir_label, 0, 0);
    grid->addWidget(dir_, 0, 1);
    grid->addWidget(name_label, 1, 0);
    grid->addWidget(calendar_name_, 1, 1);
    grid->addWidget(user_label, 2, 0);
    grid->addWidget(user_name_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(setup);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    grid->addLayout(buttons, 3, 0, 1, 2);
    dir_->setMinimumWidth(300);
    // With the offered folder selected and focused, typing replaces it at once.
    dir_->selectAll();
    dir_->setFocus();

    connect(setup, &QPushButton::clicked, this, &QuickSetupDialog::set_up);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the fields, prepares the parent folder, then hands the creation to set_up_calendar. The
// context's store, varnola_ini and user_config must not be null, as they are dereferenced here.
void QuickSetupDialog::set_up() {
    std::string dir = ss(dir_->text());
    // "~" and "~/..." mean the home folder, as in a shell.
    if (!dir.empty() && dir[0] == '~' && (dir.size() == 1 || dir[1] == '/')) {
        const char* home = std::getenv("HOME");
        // With HOME=/home/u, "~/cal" becomes /home/u/cal and "~" alone /home/u, while "~x/cal" is
        // left as typed. Without an absolute HOME the "~" stays, and the test for a leading "/"
        // below then keeps any folder from being made.
        if (home && home[0] == '/') dir = home + dir.substr(1);
    }
    const std::string user = typed(user_name_, 99);
    const std::string name = typed(calendar_name_, 127);
    // Missing parent folders of the chosen directory are made first, but only for a
    // directory the set-up will accept, so a refused one leaves nothing behind. The parent
    // is taken without trailing slashes: the parent of "/a/cal/" is "/a/cal" itself, which
    // made beforehand would then read as an existing directory to overwrite.
    const std::string normalised = dir.empty() ? dir : normalise_calendar_dir(dir);
    if (!dir.empty() && dir[0] == '/' && check_calendar_dir(normalised) == CalendarDirProblem::None) {
        std::error_code ec;
        // Makes the folders above the calendar, not the calendar's own. The error code keeps a
        // failure from throwing; it is not looked at, and the set-up below runs either way.
        std::filesystem::create_directories(std::filesystem::path(normalised).parent_path(), ec);
    }
    SetupContext setup{*ctx_.store, *ctx_.varnola_ini, ctx_.current.dir, *ctx_.user_config};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetupResult result = set_up_calendar(setup, dir, user, name);
    QApplication::restoreOverrideCursor();
    if (result == SetupResult::Failed) return;  // the message was shown; the dialog stays
    // Only this result touches the context. A calendar set up beside the one in use closes the
    // dialog too, but leaves ctx_.current as it was.
    if (result == SetupResult::ReplacedCurrent) {
        ctx_.current = {normalise_calendar_dir(dir), name};
        ctx_.replaced_current = true;
    }
    accept();
}

int run_quick_setup(CalendarChoiceContext& ctx, QWidget* parent) {
    // The new calendar's user starts from the defaults. They go into a record of its own:
    // the one held in memory is the current user's and is written back over its stored
    // preferences at exit, so resetting it would lose them after a Cancel or a calendar
    // set up elsewhere. When the set-up replaces the calendar in use, the caller reads the
    // new user's record again.
    UserConfigRecord fresh;
    set_config_defaults(fresh, ConfigSection::All);
    UserConfigRecord* held = ctx.user_config;
    // The dialog holds the context by reference, so set_up() finds the fresh record through this
    // pointer without being told.
    ctx.user_config = &fresh;
    QuickSetupDialog dialog(ctx, parent);
    const int result = dialog.exec() == QDialog::Accepted ? 1 : 0;
    // fresh ends with this function, so the pointer must be put back before returning, after a
    // Cancel as well.
    ctx.user_config = held;
    if (result == 1 && ctx.replaced_current && held) *held = fresh;
    return result;
}

// ---- Use Calendar (list) --------------------------------------------------------------------

namespace {

QListWidgetItem* list_entry(QListWidget* list, const CalendarEntry& e) {
    // Built with the list as parent, the item adds itself to the end and belongs to the list, so
    // clear() deletes it and no pointer to it may be kept across fill() or a search.
    auto* item = new QListWidgetItem(qs(e.dir + "\t(" + e.name + ")"), list);
    // The entry is kept whole: directories may hold blanks and brackets.
    item->setData(Qt::UserRole, qs(e.dir));
    // take_selected() reads the directory from Qt::UserRole and the name from the role after it;
    // the three places must agree.
    item->setData(Qt::UserRole + 1, qs(e.name));
    return item;
}

}  // namespace

UseCalendarListDialog::UseCalendarListDialog(CalendarChoiceContext& ctx, bool store,
                                             QWidget* parent)
    : CalendarDialogBase(2046, "Use Calendar", ctx, parent) {
    using namespace calendar_ctl;
    auto* label = framed_label("&Select Calendar");
    list_ = new QListWidget(this);
    list_->setObjectName(id(kCalendarList));
    columns_ = new TabStopDelegate(list_);
    label->setBuddy(list_);
    line1_ = elided_line(kListLine1);
    line2_ = elided_line(kListLine2);
    store_ = new QCheckBox("S&tore", this);
    store_->setObjectName(id(kStore));
    store_->setChecked(store);
    ok_ = button("&Ok", kOk);
    ok_->setDefault(true);
    QPushButton* cancel = button("&Cancel", kCancel);
    find_ = button("&Find...", kFind);
    setup_ = button("&QuickSetup...", kQuickSetup);
    help_ = button("?", kHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(list_, 1, 0, 5, 1);
    grid->addWidget(line1_, 6, 0, 1, 2);
    grid->addWidget(line2_, 7, 0, 1, 2);
    grid->addWidget(store_, 8, 0);
    grid->addWidget(ok_, 1, 1);
    grid->addWidget(cancel, 2, 1);
    grid->addWidget(find_, 3, 1);
    grid->addWidget(setup_, 4, 1);
    grid->addWidget(help_, 5, 1, Qt::AlignTop);
    list_->setMinimumWidth(360);

    connect(ok_, &QPushButton::clicked, this, &UseCalendarListDialog::take_selected);
    // The "&Ok" button is disabled during a search, but the list still takes clicks, so a double
    // click has to be held off here. Accepting then would close the dialog under the running walk.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (!searching_) take_selected();
    });
    connect(cancel, &QPushButton::clicked, this, &UseCalendarListDialog::reject);
    connect(find_, &QPushButton::clicked, this, &UseCalendarListDialog::find);
    connect(setup_, &QPushButton::clicked, this, &UseCalendarListDialog::quick_setup);
    // Comes last because it uses the list, its column delegate and both text lines.
    fill();
}

bool UseCalendarListDialog::store() const { return store_->isChecked(); }

void UseCalendarListDialog::fill() {
    list_->clear();
    // Read from the settings on each call, so a calendar QuickSetup has just recorded shows up,
    // and results of a search that were not recorded there disappear.
    std::vector<CalendarEntry> entries = read_setups(ctx_.varnola_ini->load());
    for (const CalendarEntry& e : entries) {
        QListWidgetItem* item = list_entry(list_, e);
        // An empty current.dir means no calendar is in use, so nothing is compared. Otherwise the
        // entry for the calendar in use is preselected.
        if (!ctx_.current.dir.empty() && same_directory(e.dir, ctx_.current.dir))
            list_->setCurrentItem(item);
    }
    if (entries.empty()) {
        line1_->set_full_text(calendar_dialog_text::kNoneListed1);
        line2_->set_full_text(calendar_dialog_text::kNoneListed2);
    } else {
        line1_->set_full_text(QString());
        line2_->set_full_text(QString());
    }
    // Called after the rows have changed, here and for each calendar found, so that the column
    // follows the entries now in the list.
    columns_->update_column();
}

void UseCalendarListDialog::take_selected() {
    QListWidgetItem* item = list_->currentItem();
    // Without a current row "&Ok" does nothing and the dialog stays open.
    if (!item) return;
    chosen_ = {ss(item->data(Qt::UserRole).toString()), ss(item->data(Qt::UserRole + 1).toString())};
    accept();
}

void UseCalendarListDialog::quick_setup() {
    // The result is not needed: the list is read again either way, and the user still has to
    // choose an entry and press "&Ok".
    run_quick_setup(ctx_, this);
    fill();
}

void UseCalendarListDialog::find() {
    // Events are handled during the search, so these buttons would otherwise start a second
    // search, a set-up or an accept in the middle of it. Cancel is left out because it is the way
    // to stop.
    for (QPushButton* b : {ok_, find_, setup_, help_}) b->setEnabled(false);
    bool store_flag = store_->isChecked();
    SearchOutcome outcome = search_calendars(
        ctx_, this, store_flag, searching_, cancel_requested_,
        [this] {
            list_->clear();
            columns_->update_column();
            line2_->set_full_text(QString());
        },
        [this](const QString& text) { line1_->set_full_text(text); },
        [this](const CalendarEntry& e) {
            list_entry(list_, e);
            columns_->update_column();
        });
    // Takes over the "S&tore" box of Search Drives. When that dialog was cancelled the flag still
    // has its old value and this changes nothing.
    store_->setChecked(store_flag);
    if (outcome.ran) {
        // The count and the hint each keep a line of their own, so the count stays readable.
        line1_->set_full_text(found_count_text(outcome.count));
        line2_->set_full_text(outcome.count > 0 ? calendar_dialog_text::kSelectFound : "");
    }
    for (QPushButton* b : {ok_, find_, setup_, help_}) b->setEnabled(true);
}

// Cancel, Escape and the window's close box all come through here. During a search the dialog must
// stay, since find() is still running on it; the flag is picked up by the next poll. Once the
// search has ended, the next Cancel closes the dialog.
void UseCalendarListDialog::reject() {
    if (searching_) {
        cancel_requested_ = true;  // the search asks whether to stop
        return;
    }
    QDialog::reject();
}

// ---- Use Calendar (combo) -------------------------------------------------------------------

UseCalendarComboDialog::UseCalendarComboDialog(CalendarChoiceContext& ctx, QWidget* parent)
    : CalendarDialogBase(2018, "Use Calendar", ctx, parent) {
    using namespace calendar_ctl;
    combo_ = new QComboBox(this);
    combo_->setObjectName(id(kCalendarCombo));
    // Found calendars with long paths must not widen the dialog: the box keeps its width
    // and its list opens as wide as its entries.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(40);
    auto* label = framed_label("&Calendar");
    label->setBuddy(combo_);
    line1_ = elided_line(kComboLine1);
    line2_ = elided_line(kComboLine2);
    ok_ = button("&Ok", kOk);
    ok_->setDefault(true);
    QPushButton* cancel = button("&Cancel", kCancel);
    setup_ = button("&QuickSetup...", kQuickSetup);
    find_ = button("&Find...", kFind);
    help_ = button("?", kHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(combo_, 1, 0);
    grid->addWidget(line1_, 2, 0);
    grid->addWidget(line2_, 3, 0);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok_, cancel, setup_, find_, help_}) buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1, 5, 1);
    combo_->setMinimumWidth(360);

    connect(ok_, &QPushButton::clicked, this, &UseCalendarComboDialog::take_selected);
    connect(cancel, &QPushButton::clicked, this, &UseCalendarComboDialog::reject);
    connect(setup_, &QPushButton::clicked, this, [this] {
        run_quick_setup(ctx_, this);
        fill();
    });
    connect(find_, &QPushButton::clicked, this, &UseCalendarComboDialog::find);
    fill();
}

void UseCalendarComboDialog::fill() {
    // The first item added to an empty combo box becomes the current one, so when no entry is the
    // calendar in use the first stays chosen; an empty list leaves index -1, which take_selected()
    // turns away.
    combo_->clear();
    for (const CalendarEntry& e : read_setups(ctx_.varnola_ini->load())) {
        // The text shown joins directory and name, so the directory alone is kept as item data for
        // take_selected().
        combo_->addItem(qs(format_current_path(e.dir, e.name)), qs(e.dir));
        if (!ctx_.current.dir.empty() && same_directory(e.dir, ctx_.current.dir))
            combo_->setCurrentIndex(combo_->count() - 1);
    }
}

void UseCalendarComboDialog::take_selected() {
    if (combo_->currentIndex() < 0) return;
    const std::string dir = ss(combo_->currentData().toString());
    // The entry is checked again at this point because its files may have gone since the list was
    // filled.
    if (!validate_listed_calendar(*ctx_.varnola_ini, dir)) {
        fill();  // the dialog stays, without the entry when it lost its files
        return;
    }
    std::string name;
    // The combo holds no separate name, so it is looked up by the exact directory text. With
    // several equal directories the last one wins; with none the name stays empty.
    for (const CalendarEntry& e : read_setups(ctx_.varnola_ini->load()))
        if (e.dir == dir) name = e.name;
    chosen_ = {dir, name};
    accept();
}

void UseCalendarComboDialog::find() {
    for (QPushButton* b : {ok_, find_, setup_, help_}) b->setEnabled(false);
    // This dialog has no "S&tore" box of its own, so Search Drives opens with it unticked, and a
    // tick there holds for this one search only.
    bool store_flag = false;
    SearchOutcome outcome = search_calendars(
        ctx_, this, store_flag, searching_, cancel_requested_,
        [this] {
            combo_->clear();
            line2_->set_full_text(QString());
        },
        [this](const QString& text) { line1_->set_full_text(text); },
        [this](const CalendarEntry& e) {
            combo_->addItem(qs(format_current_path(e.dir, e.name)), qs(e.dir));
        });
    if (outcome.ran) {
        line1_->set_full_text(found_count_text(outcome.count));
        line2_->set_full_text(outcome.count > 0 ? calendar_dialog_text::kSelectFound : "");
    }
    for (QPushButton* b : {ok_, find_, setup_, help_}) b->setEnabled(true);
}

void UseCalendarComboDialog::reject() {
    if (searching_) {
        cancel_requested_ = true;
        return;
    }
    QDialog::reject();
}

// ---- No Calendar ----------------------------------------------------------------------------

bool attach_calendar(CalendarChoiceContext& ctx, const CalendarEntry& chosen) {
    // Normalised once, so the check, both settings entries and ctx.current use the same spelling
    // of the directory.
    const std::string dir = normalise_calendar_dir(chosen.dir);
    CalendarDirProblem problem = check_calendar_dir(dir);
    if (problem != CalendarDirProblem::None) {
        error_box_text(calendar_dir_problem_text(problem, dir));
        return false;
    }
    // The attached calendar is recorded under its directory, which also stands as its name.
    if (write_setup(*ctx.varnola_ini, dir, dir) != 0 ||
        ctx.varnola_ini->write_string(ini::kCurrentPath, ini::kPath, dir) != 0) {
        error_box_text("The settings file " + ctx.varnola_ini->path() + " could not be written.");
        return false;
    }
    const std::string name = chosen.name;
    // Set only after both writes have succeeded, so a false return leaves the context on its
    // former calendar. The context keeps the chosen entry's name, although the settings get the
    // directory in its place.
    ctx.current = {dir, name};
    return true;
}

NoCalendarDialog::NoCalendarDialog(CalendarChoiceContext& ctx, QWidget* parent)
    : CalendarDialogBase(2058, "No Calendar !", ctx, parent) {
    using namespace calendar_ctl;
    auto* layout = new QVBoxLayout(this);
    for (const char* text :
         {"You are not connected to any Calendar.",
          "Before logging into Varnola, you must connect to a Calendar by using one of the "
          "following methods :",
          "1. Use QuickSetup to install a new Calendar.",
          "2. Click on \"Attach...\" button to attach to an existing Calendar, to which you "
          "have access."}) {
        QLabel* label = framed_label(text);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    QPushButton* setup = button("QuickSetup...", kQuickSetup);
    setup->setDefault(true);
    QPushButton* attach = button("Attach...", kAttach);
    QPushButton* cancel = button("Cancel", kCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {setup, attach, cancel}) buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(setup, &QPushButton::clicked, this, [this] {
        bool ok = run_quick_setup(ctx_, this) == 1;
        // Read back from the settings before accept(), so the caller finds the context matching
        // CURRENT PATH. When the settings name no calendar, ctx_.current is left alone.
        if (std::optional<CalendarEntry> current = read_current_path(ctx_.varnola_ini->load()))
            ctx_.current = *current;
        if (ok) accept();
    });
    connect(attach, &QPushButton::clicked, this, [this] {
        UseCalendarListDialog list(ctx_, false, this);
        // Cancelling the list returns to this dialog, and so does a failed attach after its
        // message, so the user can try the other way.
        if (list.exec() != QDialog::Accepted) return;
        if (attach_calendar(ctx_, list.chosen())) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- Password -------------------------------------------------------------------------------

PasswordDialog::PasswordDialog(CalendarChoiceContext& ctx, QWidget* parent)
    : CalendarDialogBase(2020, "Password", ctx, parent) {
    using namespace calendar_ctl;
    auto make = [this](int number) {
        auto* e = new QLineEdit(this);
        e->setObjectName(id(number));
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(79);
        return e;
    };
    old_ = make(kOldPassword);
    new_ = make(kNewPassword);
    confirm_ = make(kConfirmPassword);
    auto* grid = new QGridLayout(this);
    const char* labels[] = {"O&ld Password", "&New Password", "Con&firm New Password"};
    QLineEdit* edits[] = {old_, new_, confirm_};
    // labels and edits run in step: the same index gives a label, the field its mnemonic jumps to
    // and the grid row.
    for (int i = 0; i < 3; ++i) {
        QLabel* l = framed_label(labels[i]);
        l->setBuddy(edits[i]);
        grid->addWidget(l, i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    QPushButton* ok = button("&Ok", kOk);
    ok->setDefault(true);
    QPushButton* cancel = button("&Cancel", kCancel);
    QPushButton* help = button("?", kHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    grid->addLayout(buttons, 3, 0, 1, 2);
    old_->setFocus();

    connect(ok, &QPushButton::clicked, this, [this] {
        // Only the two new entries are compared; on a mismatch the dialog stays open with the
        // fields as typed. The old password is not checked here, and two empty fields count as
        // equal, so the new password may be empty.
        if (new_->text() != confirm_->text()) {
            error_box_text(calendar_dialog_text::kNotConfirmed);
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both passwords are read from the fields as UTF-8, so they must be fetched while the dialog
// object still exists.
std::string PasswordDialog::old_password() const { return ss(old_->text()); }
std::string PasswordDialog::new_password() const { return ss(new_->text()); }

}  // namespace varnola
