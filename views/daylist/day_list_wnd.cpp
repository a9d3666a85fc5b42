/*
 * Runs a non-modal window that lists the Activities of a date range, with boxes that filter the
 * list and buttons and a right-click menu that act on the selected row. A change of range or
 * filter edits a copy of the current request and passes it to load(), which fills the list, clears
 * the selection and refreshes caption and buttons. Actions go through the hooks or the clipboard,
 * and changes post kReloadAll to the container instead of reloading here. The type filter is
 * shared through the state's configuration, while the choice of own and others' rows stays in the
 * request.
 */
#include "views/daylist/day_list_wnd.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "controls/tab_set_wnd.h"
#include "controls/text_menu.h"
#include "dates/date_text.h"
#include "platform/messages.h"
#include "store/activity_clipboard.h"
#include "store/system_clipboard.h"
#include "views/view_messages.h"

namespace varnola {
namespace {

// The order is that of the first three check boxes, which are paired with these bits by index.
constexpr uint8_t kBoxTypes[3] = {UserConfigRecord::kFilterSchedule, UserConfigRecord::kFilterToDo,
                                  UserConfigRecord::kFilterEvent};

QString month_text(CalDate d) { return QString::fromLatin1(month_name(d.month).data()); }

// The dialog's font: 8 points of "Helv", 11 pixels on a 96 dpi screen.
QFont dialog_font() {
    // The size is set in pixels, so the text does not grow with the screen's resolution.
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

}  // namespace

// Gives "April 4 1993" for one day and "March 29 1993 TO April 4 1993" for a range. Unlike the Day
// view's title it has no commas and a capital TO.
QString day_list_caption(CalDate from, CalDate to) {
    if (from == to)
        return QStringLiteral("%1 %2 %3").arg(month_text(from)).arg(from.day).arg(from.year);
    return QStringLiteral("%1 %2 %3 TO %4 %5 %6")
        .arg(month_text(from))
        .arg(from.day)
        .arg(from.year)
        .arg(month_text(to))
        .arg(to.day)
        .arg(to.year);
}

// Rows are placed from the bottom up, and the list takes what is left. With H = 400 the list
// covers y 32 to 316, the group box 322 to 362 and the buttons 368 to 392. Negative sizes are cut
// to 0 for header and list. box_widths is null or points to five widths.
DayListLayout day_list_layout(QSize client, const int* box_widths) {
    DayListLayout l;
    const int W = client.width(), H = client.height();
    constexpr int kMargin = 8;
    l.header = QRect(kMargin, kMargin, std::max(0, W - 2 * kMargin), 22);
    l.list = QRect(kMargin, 32, std::max(0, W - 2 * kMargin), std::max(0, H - 116));
    // Each box as wide as its text needs, at least 50, side by side in the group box.
    int x = 16;
    for (int i = 0; i < 5; ++i) {
        const int w = std::max(50, box_widths ? box_widths[i] : 0);
        l.boxes[i] = QRect(x, H - 78 + 15, w, 20);
        x += w + 6;
    }
    // x now stands 6 past the last box, so the group ends 8 beyond that box. With five boxes of
    // 50, x is 296 and the width would be 290, so the minimum of 300 applies.
    l.group = QRect(kMargin, H - 78, std::max(300, x + 2 - kMargin), 40);
    const int bx[5] = {8, 78, 148, 218, 288};
    for (int i = 0; i < 5; ++i) l.buttons[i] = QRect(bx[i], H - 32, i < 4 ? 64 : 30, 24);
    return l;
}

// State, container and hooks are kept by reference or pointer and must outlive the window, which
// deletes itself when closed. The request gives the first range and filter and the starting marks
// of the boxes.
DayListWnd::DayListWnd(ViewState& state, QObject* container, const ListActionHooks* hooks,
                       const ListRequest& request, QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      state_(state),
      container_(container),
      hooks_(hooks) {
    setObjectName(QString::number(kDialogNumber));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);
    setFont(system_font());

    header_ = new TabSetWnd(this);
    header_->setObjectName(QString::number(kHeader));
    list_ = new ActivityListBox(state_, &UserConfigRecord::day_list_columns, this);
    list_->attach_header(header_);
    // An item view receives its mouse presses on the viewport, so watching the list alone would
    // miss right clicks on rows.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    group_ = new GroupBox3D(QStringLiteral(" Show "), this);
    group_->setObjectName(QString::number(kGroup));
    const char* const kBoxTexts[5] = {"&Schedules", "&ToDos", "&Events", "Sel&f", "&Resources"};
    const int kBoxIds[5] = {kSchedules, kToDos, kEvents, kSelf, kResources};
    for (int i = 0; i < 5; ++i) {
        boxes_[i] = new QCheckBox(QString::fromLatin1(kBoxTexts[i]), this);
        boxes_[i]->setObjectName(QString::number(kBoxIds[i]));
    }
    const char* const kButtonTexts[5] = {"&Close", "&Edit", "&Done", "&Delete", "?"};
    const int kButtonIds[5] = {kClose, kEdit, kDone, kDelete, kHelp};
    for (int i = 0; i < 5; ++i) {
        buttons_[i] = new QPushButton(QString::fromLatin1(kButtonTexts[i]), this);
        buttons_[i]->setObjectName(QString::number(kButtonIds[i]));
        // Push buttons in a QDialog are auto-default, and Enter would press one of them. Turning
        // this off leaves Enter to the list, where it can activate the row.
        buttons_[i]->setAutoDefault(false);
    }
    apply_program_look(this);
    // The smaller font is set after the program look, so that it is the one that stays on these
    // controls.
    for (QCheckBox* b : boxes_) b->setFont(dialog_font());
    for (QPushButton* b : buttons_) b->setFont(dialog_font());
    group_->setFont(dialog_font());
    connect(buttons_[0], &QPushButton::clicked, this, &QWidget::close);
    // The numbers 0, 1 and 2 stand for edit, done and remove in run_action().
    connect(buttons_[1], &QPushButton::clicked, this, [this] { run_action(0); });
    connect(buttons_[2], &QPushButton::clicked, this, [this] { run_action(1); });
    connect(buttons_[3], &QPushButton::clicked, this, [this] { run_action(2); });
    connect(buttons_[4], &QPushButton::clicked, this, [this] {
        if (show_help) show_help(kHelpContext);
    });
    // Both signals are needed because selected_record() depends on the current row and on whether
    // it is selected, and either can change without the other.
    connect(list_, &QListWidget::itemSelectionChanged, this, &DayListWnd::update_buttons);
    connect(list_, &QListWidget::currentRowChanged, this, &DayListWnd::update_buttons);
    connect(list_, &ActivityListBox::row_activated, this, [this] { run_action(0); });

    resize(kInitialSize);
    setMinimumSize(kSmallest);
    load(request);
    // The marks are set before the toggled signals are connected. The other way round, each
    // changed box would reload the list, and the type boxes would write a half-built filter into
    // the shared configuration.
    boxes_[0]->setChecked(request.type_filter & kBoxTypes[0]);
    boxes_[1]->setChecked(request.type_filter & kBoxTypes[1]);
    boxes_[2]->setChecked(request.type_filter & kBoxTypes[2]);
    boxes_[3]->setChecked(request.show_own);
    boxes_[4]->setChecked(request.show_others);
    for (int i = 0; i < 3; ++i)
        connect(boxes_[i], &QCheckBox::toggled, this, &DayListWnd::type_box_toggled);
    for (int i = 3; i < 5; ++i)
        connect(boxes_[i], &QCheckBox::toggled, this, &DayListWnd::whose_box_toggled);
    lay_out();
}

// The list is a child and is destroyed after this body, when the DayListWnd part no longer exists.
// Blocking its signals keeps a late selection change from calling update_buttons() on it. The
// owner is told that the window is inactive, since a deactivation event need not come first.
DayListWnd::~DayListWnd() {
    list_->blockSignals(true);
    if (on_active) on_active(false);
}

void DayListWnd::load(const ListRequest& request) {
    list_->load(request);
    {
        // A fill selects nothing: the actions wait for the user's choice.
        const QSignalBlocker block(list_);
        list_->clearSelection();
        list_->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    }
    // run_action() leaves the first visible row here for the reload it has asked for. It is
    // applied after the rows are in, as the scroll range depends on them, and used up by the next
    // load, with -1 meaning none.
    if (restore_top_ >= 0) {
        list_->verticalScrollBar()->setValue(restore_top_);
        restore_top_ = -1;
    }
    fill();
}

void DayListWnd::fill() {
    setWindowTitle(day_list_caption(request().from, request().to));
    update_buttons();
}

// Range and types come from the shared state, while the own and others' choice of this window is
// kept from its request.
void DayListWnd::reload_for_selection() {
    ListRequest req = request();
    req.from = state_.selection_start;
    req.to = state_.selection_end;
    req.type_filter = state_.config.type_filter;
    load(req);
}

void DayListWnd::reload() { load(request()); }

// Shows a single day without touching the selection in the state, so a later kReload returns to
// the selected range.
void DayListWnd::move_to(CalDate day) {
    ListRequest req = request();
    req.from = req.to = day;
    req.type_filter = state_.config.type_filter;
    load(req);
}

// A current row that is not selected does not count. After a load there is neither, so this gives
// null and the actions wait for a click or key.
const TaskRecord* DayListWnd::selected_record() const {
    const QListWidgetItem* item = list_->currentItem();
    return item && item->isSelected() ? list_->current_record() : nullptr;
}

void DayListWnd::update_buttons() {
    const TaskRecord* rec = selected_record();
    const RowActions a = rec ? row_actions(*rec, state_.user) : RowActions{};
    buttons_[1]->setEnabled(a.edit);
    buttons_[2]->setEnabled(a.done);
    buttons_[3]->setEnabled(a.remove);
}

// The permission is checked again here, because row_activated reaches this without passing through
// a button that may be disabled.
void DayListWnd::run_action(int which) {
    const TaskRecord* rec = selected_record();
    if (!rec || !hooks_) return;
    const RowActions allowed = row_actions(*rec, state_.user);
    const std::function<int(const TaskRecord&)>& hook = which == 0   ? hooks_->edit
                                                        : which == 1 ? hooks_->done
                                                                     : hooks_->remove;
    const bool may = which == 0 ? allowed.edit : which == 1 ? allowed.done : allowed.remove;
    if (!hook || !may) return;
    // The record is copied because the hook may reload the list, and the pointer into it might
    // then be stale.
    const TaskRecord occurrence = *rec;
    const int top = list_->verticalScrollBar()->value();
    // The hook may run a dialog, and this window may be closed and deleted meanwhile. No member
    // may be touched after the call until the pointer has been checked. The window is disabled
    // during the call so that no second action starts from it.
    const QPointer<DayListWnd> self(this);
    setEnabled(false);
    const int changed = hook(occurrence);
    if (!self) return;
    setEnabled(true);
    // Done reloads in any case: a Mark First changes the rule without a mark. The reload
    // comes back through the container; the list then shows the same first row.
    if ((changed || which == 1) && container_) {
        // The reload is only posted, so the scroll position is stored for the load() that follows
        // later. Without a reload it can be put back at once.
        restore_top_ = top;
        post_message(container_, msg::kReloadAll);
    } else {
        list_->verticalScrollBar()->setValue(top);
    }
}

// The filter is built from nothing, so bits without a box here are dropped, except kAssigned. With
// Schedules and Events checked it is kAssigned, kFilterSchedule and kFilterEvent together. It goes
// into the shared configuration, because reload_for_selection() and move_to() take the types from
// there.
void DayListWnd::type_box_toggled() {
    // Activities the user assigned to others are always listed from here.
    uint8_t filter = ListRequest::kAssigned;
    for (int i = 0; i < 3; ++i)
        if (boxes_[i]->isChecked()) filter |= kBoxTypes[i];
    state_.config.type_filter = filter;
    ListRequest req = request();
    req.type_filter = filter;
    load(req);
}

// These two choices are not written to the configuration. They live in the request, which later
// loads copy, and end with the window.
void DayListWnd::whose_box_toggled() {
    ListRequest req = request();
    req.show_own = boxes_[3]->isChecked();
    req.show_others = boxes_[4]->isChecked();
    load(req);
}

bool DayListWnd::may_take_to_clipboard(const TaskRecord& rec) const {
    // Another user's private text must not reach the clipboard: only what the user both
    // holds and assigned goes there.
    return rec.resource == state_.user && rec.assigner == state_.user;
}

void DayListWnd::cut_selected() {
    const TaskRecord* rec = selected_record();
    if (!rec || !may_take_to_clipboard(*rec)) return;
    // An empty block means that nothing was cut, so the clipboard keeps its content and no reload
    // is asked for. Copying below follows the same rule but never reloads, as it changes no
    // Activity.
    const std::vector<uint8_t> block = cut_activity(activity_context(state_), rec->serial);
    if (block.empty()) return;
    put_activity_block(block);
    if (container_) post_message(container_, msg::kReloadAll);
}

void DayListWnd::copy_selected() {
    const TaskRecord* rec = selected_record();
    if (!rec || !may_take_to_clipboard(*rec)) return;
    const std::vector<uint8_t> block = copy_activity(activity_context(state_), rec->serial);
    if (!block.empty()) put_activity_block(block);
}

void DayListWnd::paste_here() {
    // Pasting goes to the first day of the range: with April 4 to 6 shown, that is April 4.
    // Nothing happens while no paste callback is set.
    if (paste) paste(request().from);
}

void DayListWnd::open_menu(QPoint screen) {
    // Cut and Copy are greyed only when no row is selected. For a row the user may not take, they
    // stay enabled and the commands themselves return without doing anything.
    const bool row = selected_record() != nullptr;
    const uint16_t grey_rows = row ? 0 : TextMenuItem::kGrey;
    const uint16_t grey_paste = clipboard_has_activity() ? 0 : TextMenuItem::kGrey;
    TextMenu menu;
    menu.groups.push_back({TextMenuItem::make("Cut", day_list_menu::kCut, grey_rows),
                           TextMenuItem::make("Copy", day_list_menu::kCopy, grey_rows),
                           TextMenuItem::make("Paste", day_list_menu::kPaste, grey_paste)});
    menu.font = system_font();
    menu.pos = screen;
    // The command may arrive after this window has been deleted, so the callback holds a guarded
    // pointer instead of this.
    const QPointer<DayListWnd> self(this);
    menu.owner = [self](int command) {
        if (!self) return;
        if (command == day_list_menu::kCut) self->cut_selected();
        if (command == day_list_menu::kCopy) self->copy_selected();
        if (command == day_list_menu::kPaste) self->paste_here();
    };
    show_text_menu(menu);
}

bool DayListWnd::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == list_ || watched == list_->viewport()) &&
        e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            open_menu(me->globalPosition().toPoint());
            // Swallowing the press keeps the list from moving its selection, so the menu acts on
            // the row already selected, not on the one under the pointer.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Written as month/day/year, such as "4/4/1993-4/6/1993"; a single day appears on both sides of
// the dash.
QString DayListWnd::range_text() const {
    auto text = [](CalDate d) {
        return QStringLiteral("%1/%2/%3").arg(d.month).arg(d.day).arg(d.year);
    };
    return text(request().from) + "-" + text(request().to);
}

QString DayListWnd::selected_serial() const {
    const TaskRecord* rec = selected_record();
    return rec ? QString::number(rec->serial) : QString();
}

bool DayListWnd::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
        // Activation is reported and then still passed on, because QDialog must handle it as well.
        if (on_active) on_active(e->type() == QEvent::WindowActivate);
        return QDialog::event(e);
    }
    MessageEvent* m = as_message(e);
    if (!m) return QDialog::event(e);
    switch (m->message()) {
        // kFill rebuilds the rows from what the list already holds, while kReload loads anew for
        // the state's selection. Rebuilding drops the selection just as load() does, so the
        // buttons end up disabled until a row is chosen.
        case kFill:
            list_->fill_rows();
            {
                const QSignalBlocker block(list_);
                list_->clearSelection();
                list_->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
            }
            fill();
            return true;
        case kReload:
            reload_for_selection();
            return true;
        default:
            return QDialog::event(e);
    }
}

void DayListWnd::lay_out() {
    int widths[5];
    for (int i = 0; i < 5; ++i)
        widths[i] = QFontMetrics(boxes_[i]->font())
                        .horizontalAdvance(QString(boxes_[i]->text()).remove('&')) +
                    24;
    const DayListLayout l = day_list_layout(size(), widths);
    header_->setGeometry(l.header);
    list_->setGeometry(l.list);
    group_->setGeometry(l.group);
    for (int i = 0; i < 5; ++i) {
        boxes_[i]->setGeometry(l.boxes[i]);
        buttons_[i]->setGeometry(l.buttons[i]);
    }
    // The header takes its shares from the list's columns by index, so that titles and row texts
    // line up.
    for (int i = 0; i < 5; ++i) header_->set_percent(i, list_->columns()[i]);
    update();
}

void DayListWnd::resizeEvent(QResizeEvent*) { lay_out(); }

void DayListWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The frames lie around the children, so the dialog has to draw them. They follow the
    // children's geometry, which is why lay_out() ends with update().
    draw_raised_frame(p, header_->geometry());
    draw_sunken_frame(p, list_->geometry());
}

}  // namespace varnola
