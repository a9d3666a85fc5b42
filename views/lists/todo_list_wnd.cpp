#include "views/lists/todo_list_wnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <cstdio>

#include "controls/look.h"
#include "dates/caldate.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "views/lists/resource_list_wnd.h"
#include "views/view_messages.h"

namespace varnola {
namespace {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 22;
// The text holds a %s, which run_delete() replaces with "To-Do".
constexpr int kStringRecurringDelete = 782;
// Used as a printf format in fill(), with the number of loaded rows as its one int argument.
constexpr int kStringListFull = 2049;

const QColor kRed(255, 0, 0);

// The list font: "HELV" of height 14 and weight 500. A height of 14 is the font's whole cell,
// leading included, which is a pixel size of about 12.
QFont todo_list_font() {
    QFont font(QStringLiteral("Helvetica"));
    // The hint lets Qt pick another sans serif face where no Helvetica is installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

// List 100: rows drawn by the window's look; it answers the Activity icons' kind question
// (1028: 1, a ToDo list takes drops) and their drop test (1038: today, kind 0).
class ToDoListBox : public QListWidget {
  public:
    ToDoListBox(ToDoListWnd* wnd, const ViewState& state) : QListWidget(wnd), state_(state) {}
    // Takes the row and whether Ctrl was held. While it is empty, double clicks go to QListWidget
    // as usual.
    std::function<void(int row, bool ctrl)> on_double_click;

  protected:
    bool event(QEvent* e) override {
        if (MessageEvent* m = as_message(e)) {
            if (m->message() == list_msg::kGetKind) {
                m->set_result(ToDoListWnd::kKind);
                return true;
            }
            if (m->message() == msg::kDateDropBlock) {
                // The block is made from today's date at the moment of the question, and the
                // position in the list plays no part, so a drop on an empty area means today as
                // well.
                DateDropBlock block = DateDropBlock::whole_day(state_.today);
                block.kind = DateDropBlock::kKindListRow;
                m->set_reply(make_payload(block));
                m->set_result(1);
                return true;
            }
        }
        return QListWidget::event(e);
    }
    // Only a left double click on a row is taken over, and then the base class doesn't see it. A
    // click below the last row has no valid index and is passed on.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const QModelIndex index = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && index.isValid() && on_double_click) {
            on_double_click(index.row(), e->modifiers() & Qt::ControlModifier);
            return;
        }
        QListWidget::mouseDoubleClickEvent(e);
    }

  private:
    // A reference, not a copy: a change of today's date shows in the next drop test, and the state
    // must outlive the list.
    const ViewState& state_;
};

// Draws from the window's records by row number and ignores the item's text, which is merely that
// number.
class ToDoRowDelegate : public QStyledItemDelegate {
  public:
    explicit ToDoRowDelegate(ToDoListWnd* wnd, const ViewState& state)
        : QStyledItemDelegate(wnd), wnd_(wnd), state_(state) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const auto& records = wnd_->records();
        // fill() replaces the records before it rebuilds the items, so an item may for a moment
        // have no record behind it.
        if (row < 0 || row >= int(records.size())) return;
        paint_todo_row(*p, option.rect, records[size_t(row)], wnd_->reference(),
                       option.state & QStyle::State_Selected, wnd_->row_look(), state_.regional);
    }

  private:
    ToDoListWnd* wnd_;
    const ViewState& state_;
};

}  // namespace

bool todo_overdue(const TaskRecord& rec, CalDate reference) {
    return date_value(rec.start_date) < date_value(reference);
}

// The three column texts, used both for painting and for rows(). The priority's low byte is its
// letter.
std::array<QString, 3> todo_row_texts(const TaskRecord& rec, const RegionalSettings& regional) {
    std::array<QString, 3> t;
    t[0] = QString::fromStdString(format_date(rec.start_date, regional)).trimmed();
    t[1] = QChar(char(rec.priority & 0xFF));
    t[2] = QString::fromStdString(rec.description);
    // rows() separates columns with tabs and each row is drawn on a single line, so such
    // characters inside a text must go. Each becomes one space, so a "\r\n" leaves two.
    for (QString& text : t) text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    return t;
}

// Paints the whole row itself, background included, because the delegate doesn't call the base
// class's painting. save() and restore() keep the font, pen and clip from reaching the next row.
void paint_todo_row(QPainter& p, const QRect& row, const TaskRecord& rec, CalDate reference,
                    bool highlighted, const ToDoRowLook& look, const RegionalSettings& regional) {
    p.save();
    p.fillRect(row, highlighted ? look.highlight : look.background);
    // Red wins over the highlight: a selected overdue row stays red, while other selected rows
    // turn white.
    const QColor ink = todo_overdue(rec, reference) ? kRed : highlighted ? kWhite : kBlack;
    p.setFont(look.font);
    p.setPen(ink);
    const std::array<QString, 3> t = todo_row_texts(rec, regional);
    const int xs[3] = {10, 85, 110};
    for (int i = 0; i < 3; ++i) {
        const QRect span(QPoint(row.left() + xs[i], row.top()), row.bottomRight());
        // In a narrow row a column can start beyond the right edge: at a width of 100, the one at
        // 110 has a span of −10 and is skipped.
        if (span.width() <= 0) continue;
        p.setClipRect(span);
        p.drawText(span, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t[i]);
    }
    // Otherwise the lines below would be cut to the last column's span.
    p.setClipping(false);
    if (rec.is_done()) {
        const int y = row.top() + row.height() / 2;
        p.drawLine(row.left() + 5, y, row.right() - 5, y);
    }
    p.setPen(kLightGrey);
    p.drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    p.restore();
}

// Builds a separate request and leaves the state's own type filter alone. Only the user's own
// entries are asked for, whichever Resources are selected.
ListRequest todo_list_request(const ViewState& state) {
    ListRequest req;
    req.resource = state.user;
    req.from = CalDate{1, 1, 1900};
    req.to = state.today;
    req.show_own = true;
    req.show_others = false;
    // ToDos only, and without the assigned pass: ToDos the user gave to others are theirs.
    req.type_filter = UserConfigRecord::kFilterToDo;
    req.names = false;  // the rows show no Resource
    return req;
}

// 207 gives the ticked list, and every other number gives the list of people.
QIcon list_window_icon(int number) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(3, 2, 25, 27);
    for (int i = 0; i < 4; ++i) {
        const int y = 8 + i * 6;
        if (number == 207) {
            // A ticked list: a box and a line per row, the first two ticked.
            p.setBrush(kWhite);
            p.drawRect(6, y - 2, 4, 4);
            if (i < 2) p.drawLine(7, y, 9, y - 3);
            p.drawLine(12, y, 25, y);
        } else {
            // A list of people: a head and a line per row.
            p.setBrush(kDarkGrey);
            p.drawEllipse(6, y - 2, 4, 4);
            p.drawLine(12, y, 25, y);
        }
    }
    return QIcon(pm);
}

// The state is held by reference and the hooks by pointer, so both must outlive the window.
// Qt::Window keeps it a window of its own although it has a parent, and that parent deletes it
// when it goes itself.
ToDoListWnd::ToDoListWnd(ViewState& state, QWidget* container, const ListActionHooks* hooks,
                         CalDate reference, QWidget* owner)
    : QWidget(owner, Qt::Window),
      state_(state),
      container_(container),
      hooks_(hooks),
      reference_(reference) {
    setObjectName("ToDoList");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(list_window_icon(207));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);
    resize(kWidth, kHeight);

    auto* list = new ToDoListBox(this, state_);
    list_ = list;
    list_->setObjectName(QString::number(kList));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // All rows are the same height, so Qt can measure one instead of all of them.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new ToDoRowDelegate(this, state_));
    const QFont font = todo_list_font();
    list_->setFont(font);
    apply_look();
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    // The double click passes its own row on, while the buttons look up the selected row at the
    // moment of the click.
    list->on_double_click = [this](int row, bool ctrl) {
        if (ctrl)
            run_work_links(row);
        else
            run_edit(row);
    };

    auto button = [this, &font](int id, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setFont(font);
        b->setAutoDefault(false);
        b->resize(kButtonWidth, kButtonHeight);
        return b;
    };
    close_ = button(kClose, "Close");
    done_ = button(kDone, "Done");
    edit_ = button(kEdit, "Edit");
    delete_ = button(kDelete, "Delete");
    work_links_ = button(kWorkLinks, "WorkLinks");
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(done_, &QPushButton::clicked, this, [this] { run_done(selected_row()); });
    connect(edit_, &QPushButton::clicked, this, [this] { run_edit(selected_row()); });
    connect(delete_, &QPushButton::clicked, this, [this] { run_delete(selected_row()); });
    connect(work_links_, &QPushButton::clicked, this, [this] { run_work_links(selected_row()); });
    // The resize above came before the window was shown and sends no resize event yet, so the
    // children are placed here. This needs the list and all five buttons to exist.
    lay_out();
    update_buttons();
}

// The list is a child and is destroyed after this class's own members. A selection signal sent
// then would reach update_buttons() with load_ already gone.
ToDoListWnd::~ToDoListWnd() { list_->blockSignals(true); }

// Puts the left edge 200 before the owner's right edge and the top 40 below its top, then moves
// the window back inside the area. right() and bottom() are inclusive, hence the + 1. For an owner
// at 0, 0 of 600 by 400 on a large screen, that gives 400, 40.
void ToDoListWnd::place_by(const QRect& owner_frame, const QRect& area) {
    int x = owner_frame.right() + 1 - 200;
    int y = owner_frame.top() + 40;
    if (x + kWidth > area.right() + 1) x = area.right() + 1 - kWidth;
    if (y + kHeight > area.bottom() + 1) y = area.bottom() + 1 - kHeight;
    // Left and top are corrected last, so where the area is smaller than the window, the upper
    // left corner stays visible.
    x = std::max(area.left(), x);
    y = std::max(area.top(), y);
    move(x, y);
}

// Put together anew for every row painted, so a change of font, palette or background needs only a
// repaint.
ToDoRowLook ToDoListWnd::row_look() const {
    ToDoRowLook look;
    look.font = list_->font();
    look.background = state_.look.popup_list_background;
    look.highlight = list_->palette().color(QPalette::Highlight);
    return look;
}

// The palette colours the space below the last row; the rows get the same colour through
// row_look(), and the viewport update makes them repaint.
void ToDoListWnd::apply_look() {
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, state_.look.popup_list_background);
    list_->setPalette(pal);
    list_->viewport()->update();
}

// Replaces the records and rebuilds the items to match. Pointers from record_at() are no longer
// valid after this. Returns the number of rows, which also becomes the result of the fill message.
int ToDoListWnd::fill() {
    ListRequest req = todo_list_request(state_);
    load_list(state_, req, load_);
    {
        // Without the block, clearing the list could call update_buttons() while records and items
        // disagree. The buttons are therefore updated by hand further down.
        const QSignalBlocker block(list_);
        list_->setUpdatesEnabled(false);
        list_->clear();
        for (size_t i = 0; i < load_.records.size(); ++i)
            new QListWidgetItem(QString::number(i), list_);
        // No row stays chosen after a fill, so an action cannot fall on whichever record has moved
        // into the old place.
        list_->setCurrentRow(-1);
        list_->setUpdatesEnabled(true);
    }
    list_->viewport()->update();
    // Stays empty when there is no store or calendar directory, and the title then ends in empty
    // brackets.
    std::string name;
    if (state_.store && !state_.calendar_dir.empty())
        short_name_of(CalendarDb{*state_.store, state_.calendar_dir}, state_.user, name);
    setWindowTitle(QStringLiteral("Todo List (%1)").arg(QString::fromStdString(name)));
    update_buttons();
    // The message comes last, when rows, title and buttons already fit the new records. Text
    // beyond the buffer is cut off by snprintf.
    if (load_.limit_reached) {
        char text[256];
        std::snprintf(text, sizeof text, load_string(kStringListFull).c_str(),
                      int(load_.records.size()));
        message_box(this, std::string(text), error_title(), mb::kOk | mb::kIconStop);
    }
    return list_->count();
}

int ToDoListWnd::selected_row() const {
    // The focus frame may rest on a row nobody chose: only a selected row counts.
    const QList<QListWidgetItem*> items = list_->selectedItems();
    // −1 can be passed straight to record_at(), which answers it with null.
    return items.isEmpty() ? -1 : list_->row(items.first());
}

// Null for any row outside the records. The pointer leads into load_ and lasts only until the next
// fill.
const TaskRecord* ToDoListWnd::record_at(int row) const {
    return row >= 0 && row < int(load_.records.size()) ? &load_.records[size_t(row)] : nullptr;
}

void ToDoListWnd::update_buttons() {
    const TaskRecord* rec = record_at(selected_row());
    const bool open = rec && !rec->is_done();
    edit_->setEnabled(open && hooks_ && hooks_->edit);
    done_->setEnabled(open && hooks_ && hooks_->done);
    work_links_->setEnabled(open && bool(open_slate));
    delete_->setEnabled(rec != nullptr);
}

// Posted rather than sent, so the views reload after the running action has returned. Without a
// container nothing happens.
void ToDoListWnd::reload_views() {
    if (container_) post_message(container_, msg::kReloadAll);
}

// Runs `f` with the window disabled, so that a second action can't be started from it meanwhile.
// The window can be closed, and so deleted, while `f` runs; the QPointer is then null and the
// enabling is left out. Enabling it again also refreshes the buttons through changeEvent().
template <class F>
void ToDoListWnd::disabled_while(F&& f) {
    const QPointer<ToDoListWnd> self(this);
    setEnabled(false);
    f();
    if (self) setEnabled(true);
}

void ToDoListWnd::run_done(int row) {
    const TaskRecord* rec = record_at(row);
    if (!rec || rec->is_done() || !hooks_ || !hooks_->done) return;
    // A copy, because a fill while the hook runs would replace the records that `rec` points into.
    const TaskRecord occurrence = *rec;
    disabled_while([&] { hooks_->done(occurrence); });
    // Whatever the answer: Mark First changes the rule without marking anything done.
    fill();
    reload_views();
}

// Does not refill the list itself: a nonzero answer from the hook only posts the reload, and 0
// leaves everything as it is. The check for a done record is needed besides the disabled button,
// since double clicks come here too.
void ToDoListWnd::run_edit(int row) {
    const TaskRecord* rec = record_at(row);
    if (!rec || rec->is_done() || !hooks_ || !hooks_->edit) return;
    const TaskRecord occurrence = *rec;
    int changed = 0;
    disabled_while([&] { changed = hooks_->edit(occurrence); });
    if (changed) reload_views();
}

void ToDoListWnd::run_delete(int row) {
    const TaskRecord* rec = record_at(row);
    if (!rec) return;
    const TaskRecord occurrence = *rec;
    // Starts as declined, so a No to the repeat question leaves the lambda with this value and the
    // method ends without a refill.
    int result = kDeclined;
    disabled_while([&] {
        // One row of a repeating ToDo stands for all of its occurrences: say so first.
        if (occurrence.repeats()) {
            QString text = QString::fromStdString(load_string(kStringRecurringDelete));
            text.replace("%s", QStringLiteral("To-Do"));
            if (message_box(this, text.toStdString(), "WARNING",
                            mb::kYesNo | mb::kIconExclamation) != mb::kAnswerYes)
                return;
        }
        result = delete_activity(activity_context(state_), occurrence.serial, true);
    });
    if (result == kDeclined) return;
    fill();
    reload_views();
}

// Only the serial is handed on, taken before the window is disabled. Neither a refill nor a reload
// follows.
void ToDoListWnd::run_work_links(int row) {
    const TaskRecord* rec = record_at(row);
    if (!rec || rec->is_done() || !open_slate) return;
    const uint32_t serial = rec->serial;
    disabled_while([&] { open_slate(serial); });
}

// Built from the records, not from the list's items, which hold only row numbers. A row reads like
// "03/09/1993", "A" and "Call the printer" with tabs between.
QStringList ToDoListWnd::rows() const {
    QStringList out;
    for (const TaskRecord& r : load_.records) {
        const std::array<QString, 3> t = todo_row_texts(r, state_.regional);
        out << QStringList(t.begin(), t.end()).join('\t');
    }
    return out;
}

QString ToDoListWnd::row_looks() const {
    QStringList out;
    for (const TaskRecord& r : load_.records)
        out << QString(todo_overdue(r, reference_) ? "red" : "black") +
                   (r.is_done() ? " struck" : "");
    return out.join(',');
}

QString ToDoListWnd::reference_text() const {
    return QStringLiteral("%1/%2/%3")
        .arg(reference_.month)
        .arg(reference_.day)
        .arg(reference_.year);
}

// An empty string when no row is selected.
QString ToDoListWnd::selected_serial() const {
    const TaskRecord* rec = record_at(selected_row());
    return rec ? QString::number(rec->serial) : QString();
}

bool ToDoListWnd::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    switch (m->message()) {
        case list_msg::kFillToDos:
            m->set_result(fill());
            return true;
        case list_msg::kGetKind:
            m->set_result(kKind);
            return true;
        // Taken without doing anything, so it doesn't go on to the base class.
        case list_msg::kRefillResources:
            return true;  // a Resource List's message
        default:
            return QWidget::event(e);
    }
}

void ToDoListWnd::changeEvent(QEvent* e) {
    // The buttons follow what a slate opener or the hooks offer once they are set.
    if (e->type() == QEvent::EnabledChange && isEnabled()) update_buttons();
    QWidget::changeEvent(e);
}

// The list gets all the height except kRoomBelow, and never less than 0 in a very low window. The
// buttons stand 65 apart, their width of 60 and a gap of 5, so the last one ends at 325.
void ToDoListWnd::lay_out() {
    const int h = std::max(0, height() - kRoomBelow);
    list_->setGeometry(0, 0, width(), h);
    const int y0 = h + 5;
    const int xs[5] = {5, 70, 135, 200, 265};
    QPushButton* buttons[5] = {close_, done_, edit_, delete_, work_links_};
    for (int i = 0; i < 5; ++i) buttons[i]->move(xs[i], y0 + 2);
}

void ToDoListWnd::resizeEvent(QResizeEvent*) {
    lay_out();
    update();
}

// Draws a dark line with a white one under it just below the list, in the gap that lay_out()
// leaves above the buttons. The position is taken from the list's geometry, so the lines follow it
// on a resize.
void ToDoListWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int y = list_->geometry().bottom() + 1;
    p.setPen(kDarkGrey);
    p.drawLine(0, y, list_->width(), y);
    p.setPen(kWhite);
    p.drawLine(0, y + 1, list_->width(), y + 1);
}

}  // namespace varnola
