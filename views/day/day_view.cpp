/*
 * Shows a user's Activities for the selected days in a list, with a month grid beside it when
 * there is room, under a painted title band. The shared state holds the selection, the current
 * month and the type filter, and each load builds its request from it. A full reload fetches rows
 * and month marks together, and then the title and the buttons are brought in line with the list.
 * Edit, Done and Delete run through hooks owned elsewhere and answer with a reload message to the
 * container. Dragging the split line changes only the list's share of the width.
 */
#include "views/day/day_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "controls/look.h"
#include "controls/tab_set_wnd.h"
#include "dates/date_text.h"
#include "platform/messages.h"
#include "views/month/calendar_wnd.h"
#include "views/month/month_paint.h"
#include "views/view_messages.h"

namespace varnola {
namespace {

// Pixels on either side of the split line that count as on it, for both the cursor and the press:
// a line at 480 answers from 475 to 485.
constexpr int kSplitReach = 5;
// Same order as the check boxes, since box i switches type i.
constexpr uint8_t kBoxTypes[3] = {UserConfigRecord::kFilterSchedule, UserConfigRecord::kFilterToDo,
                                  UserConfigRecord::kFilterEvent};

QFont title_font() {
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    // setPixelSize() needs a value above zero, hence the lower limit of 1.
    f.setPixelSize(std::max(1, QFontMetrics(system_font()).height() * 3 / 2));
    f.setWeight(QFont::Light);
    return f;
}

}  // namespace

// One day reads "May 10 1993", without a comma. A range reads "May 10, 1993 To May 14, 1993".
QString day_view_title(CalDate from, CalDate to) {
    auto month = [](CalDate d) { return QString::fromLatin1(month_name(d.month).data()); };
    if (from == to) return QStringLiteral("%1 %2 %3").arg(month(from)).arg(from.day).arg(from.year);
    return QStringLiteral("%1 %2, %3 To %4 %5, %6")
        .arg(month(from))
        .arg(from.day)
        .arg(from.year)
        .arg(month(to))
        .arg(to.day)
        .arg(to.year);
}

// Works out the rectangles from the size alone and touches no widget; the shares are percentages.
// With 800 by 600 and shares of 60 and 50, the split is at 480, the grid is 311 by 248, and the
// boxes stand at y 310 with the buttons at 335.
DayViewLayout day_view_layout(QSize size, int list_share, int grid_share, const int* box_widths) {
    DayViewLayout l;
    const int W = size.width(), H = size.height();
    l.visible = H > 132;
    int L = list_share * W / 100;
    const int G = grid_share * H / 100;
    // The grid needs more than 160 pixels. At a width of 400 and a share of 60 exactly 160 remain,
    // so it is hidden and the list takes the full 400.
    l.grid_visible = W - L > 160;
    if (!l.grid_visible) L = W;
    l.split_x = L;
    l.header = QRect(5, 30, L - 7, 25);
    // The list ends 3 pixels above the bottom so that its frame shows; without the grid it
    // leaves room for the boxes and the buttons under it.
    l.list = QRect(5, 55, L - 7, l.grid_visible ? H - 58 : H - 113);
    l.grid = QRect(L + 5, 55, W - L - 9, G - 52);
    const int x0 = l.grid_visible ? L + 2 + 5 : 2 + 5;
    const int y0 = l.grid_visible ? G + 10 : H - 40;
    // Under the list the buttons take the last 20 pixels, so that all of them stay inside.
    const int y1 = l.grid_visible ? y0 + 25 : H - 20;
    int x = x0;
    for (int i = 0; i < 3; ++i) {
        // At least 70 wide, and as wide as the box's text needs.
        const int w = std::max(70, box_widths ? box_widths[i] : 0);
        l.boxes[i] = QRect(x, y0, w, 20);
        x += w + 5;
        // Buttons sit at a fixed pitch of 55, so wide box texts push the boxes along but not the
        // buttons.
        l.buttons[i] = QRect(x0 + i * 55, y1, 50, 20);
    }
    return l;
}

// The hooks and the container are borrowed pointers that may be null, and they must outlive the
// view. The children have to exist before the first reload, which uses both the list and the grid.
DayView::DayView(ViewState& state, QObject* container, const ListActionHooks* hooks,
                 QWidget* parent)
    : QWidget(parent), state_(state), container_(container), hooks_(hooks) {
    setObjectName(QStringLiteral("DAYSVIEWCLASS"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on nearing the split line.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    pal.setColor(QPalette::WindowText, kBlack);
    pal.setColor(QPalette::ButtonText, kBlack);
    setPalette(pal);

    const QFont font = list_font(500);
    const char* const kBoxTexts[3] = {"Schedule", "ToDo", "Event"};
    const int kBoxIds[3] = {kSchedule, kToDo, kEvent};
    for (int i = 0; i < 3; ++i) {
        boxes_[i] = new QCheckBox(QString::fromLatin1(kBoxTexts[i]), this);
        boxes_[i]->setObjectName(QString::number(kBoxIds[i]));
        boxes_[i]->setFont(font);
    }
    header_ = new TabSetWnd(this);
    header_->setObjectName(QString::number(kHeader));
    list_ = new ActivityListBox(state_, &UserConfigRecord::day_view_columns, this);
    const char* const kButtonTexts[3] = {"Edit...", "Done", "Delete"};
    const int kButtonIds[3] = {kEdit, kDone, kDelete};
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(QString::fromLatin1(kButtonTexts[i]), this);
        buttons_[i]->setObjectName(QString::number(kButtonIds[i]));
        buttons_[i]->setFont(font);
        buttons_[i]->setAutoDefault(false);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { run_action(i); });
    }
    apply_program_look(this);
    // Tab runs list, boxes, buttons.
    setTabOrder(list_, boxes_[0]);
    setTabOrder(boxes_[0], boxes_[1]);
    setTabOrder(boxes_[1], boxes_[2]);
    setTabOrder(boxes_[2], buttons_[0]);
    setTabOrder(buttons_[0], buttons_[1]);
    setTabOrder(buttons_[1], buttons_[2]);

    grid_ = new CalendarWnd(kGrid, grid_style::kHighlight | grid_style::kQuarterMain, state_,
                            container_, this);
    list_->attach_header(header_);
    reload();
    for (int i = 0; i < 3; ++i) {
        // Set before the signal is connected. Otherwise, with Schedule and Event in the filter,
        // checking the first box would rebuild the filter from boxes not yet set and lose Event.
        boxes_[i]->setChecked(state_.config.type_filter & kBoxTypes[i]);
        connect(boxes_[i], &QCheckBox::toggled, this, &DayView::type_box_toggled);
    }
    connect(list_, &QListWidget::currentRowChanged, this, &DayView::follow_selection);
    connect(list_, &ActivityListBox::row_activated, this, [this] { run_action(0); });
    lay_out();
}

// Tests the hidden flag that lay_out() sets, not isVisible(), which is false as long as the window
// itself is not shown.
bool DayView::grid_visible() const { return grid_ && !grid_->isHidden(); }

ListRequest DayView::request_from_state() const {
    ListRequest req;
    req.resource = state_.user;
    req.from = state_.selection_start;
    req.to = state_.selection_end;
    req.type_filter = state_.config.type_filter;
    set_request_sides(req, state_.resource_filter);
    return req;
}

// The list load also fills the marks for the current month, so the grid must be updated after it.
// The rows follow the selection, which may cover other days than that month.
void DayView::reload() {
    MarksRequest marks;
    marks.month = state_.current.month;
    marks.year = state_.current.year;
    list_->load(request_from_state(), &marks);
    grid_->show_month_with_marks(CalDate{1, state_.current.month, state_.current.year},
                                 marks.marks);
    grid_->update();
    fill();
}

// Reads only the rows; the grid keeps its month and marks.
void DayView::reload_range() {
    list_->load(request_from_state());
    fill();
}

void DayView::show_current_month() {
    grid_->show_month(CalDate{1, state_.current.month, state_.current.year});
    grid_->update();
}

void DayView::fill() {
    // The title comes from the request the list last loaded, not from the state, so it names the
    // days whose rows are shown.
    title_ = day_view_title(list_->request().from, list_->request().to);
    setWindowTitle(title_);
    follow_selection();
    update(0, 0, width(), kTitleHeight);
}

void DayView::follow_selection() {
    const RowActions a = list_->current_actions();
    buttons_[0]->setEnabled(a.edit);
    buttons_[1]->setEnabled(a.done);
    buttons_[2]->setEnabled(a.remove);
}

// Builds the filter anew from the three boxes; with none checked it is 0. The result goes into the
// shared configuration before the reload reads it there.
void DayView::type_box_toggled() {
    uint8_t filter = 0;
    for (int i = 0; i < 3; ++i)
        if (boxes_[i]->isChecked()) filter |= kBoxTypes[i];
    state_.config.type_filter = filter;
    reload();
}

// Takes 0 for edit, 1 for done and 2 for remove, the order of the buttons. Activating a row also
// comes here without passing through a button, so the permission is checked again.
void DayView::run_action(int which) {
    const TaskRecord* rec = list_->current_record();
    if (!rec || !hooks_) return;
    const RowActions allowed = list_->current_actions();
    const std::function<int(const TaskRecord&)>* hook = which == 0   ? &hooks_->edit
                                                        : which == 1 ? &hooks_->done
                                                                     : &hooks_->remove;
    const bool may = which == 0 ? allowed.edit : which == 1 ? allowed.done : allowed.remove;
    if (!*hook || !may) return;
    // A copy, because the hook may change the list and leave the pointer to its record invalid.
    const TaskRecord occurrence = *rec;
    // Disabled while the hook runs, so that input to the view cannot start a second action on top
    // of the first.
    setEnabled(false);
    const int changed = (*hook)(occurrence);
    setEnabled(true);
    // Done reloads in any case: a Mark First changes the rule without a mark.
    if ((changed || which == 1) && container_) post_message(container_, msg::kReloadAll);
}

void DayView::lay_out() {
    int widths[3];
    for (int i = 0; i < 3; ++i)
        widths[i] = QFontMetrics(boxes_[i]->font()).horizontalAdvance(boxes_[i]->text()) + 22;
    const DayViewLayout l = day_view_layout(size(), list_share_, grid_share_, widths);
    split_x_ = l.split_x;
    header_->setGeometry(l.header);
    list_->setGeometry(l.list);
    grid_->setGeometry(l.grid);
    grid_->setVisible(l.grid_visible);
    for (int i = 0; i < 3; ++i) {
        boxes_[i]->setGeometry(l.boxes[i]);
        buttons_[i]->setGeometry(l.buttons[i]);
    }
    for (int i = 0; i < 5; ++i) header_->set_percent(i, list_->columns()[i]);
    update();
}

// Answers the program's own messages and hands everything else to QWidget. kFill rebuilds the rows
// from what is loaded, while kReload reads again.
bool DayView::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    switch (m->message()) {
        case kFill:
            list_->fill_rows();
            fill();
            return true;
        case kReload:
            reload();
            return true;
        case kListFontChanged:
            // The row height is measured anew from the font.
            list_->doItemsLayout();
            list_->fill_rows();
            fill();
            return true;
        case msg::kDateDropBlock: {
            // The two message values are x and y in this view and must be mapped to the list's own
            // coordinates before it is asked.
            m->set_reply(make_payload(
                list_->drop_block(list_->mapFrom(this, QPoint(int(m->w()), int(m->l()))))));
            m->set_result(1);
            return true;
        }
        default:
            return QWidget::event(e);
    }
}

void DayView::resizeEvent(QResizeEvent*) { lay_out(); }

void DayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect band(0, 0, width(), kTitleHeight);
    p.setFont(title_font());
    const QRect centre = band.adjusted(0, 0, 0, -2);
    // The title is drawn three times, and the order matters: white, then grey 3 pixels off, then
    // black 1 pixel off on top.
    p.setPen(kWhite);
    p.drawText(centre, Qt::AlignCenter | Qt::TextSingleLine, title_);
    p.setPen(kDarkGrey);
    p.drawText(centre.translated(3, 3), Qt::AlignCenter | Qt::TextSingleLine, title_);
    p.setPen(kBlack);
    p.drawText(centre.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, title_);
    p.setPen(kDarkGrey);
    p.drawLine(0, 26, width(), 26);
    p.setPen(kWhite);
    p.drawLine(0, 27, width(), 27);
    p.setPen(kWhite);
    p.drawLine(split_x_, kTitleHeight, split_x_, height());
    p.setPen(kDarkGrey);
    p.drawLine(split_x_ + 1, kTitleHeight, split_x_ + 1, height());
    draw_sunken_frame(p, list_->geometry());
    if (grid_visible()) draw_sunken_frame(p, grid_->geometry());
    if (dragging_) {
        // White under exclusive or inverts what is already painted, so the line shows on light and
        // dark. It comes last because the mode stays set on the painter.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(kWhite);
        p.drawLine(drag_x_, kTitleHeight, drag_x_, height());
    }
}

void DayView::mouseMoveEvent(QMouseEvent* e) {
    const int x = int(e->position().x());
    if (dragging_) {
        // The line stays 3 pixels inside the view's left and right edges.
        drag_x_ = std::clamp(x, 3, std::max(3, width() - 3));
        update();
        return;
    }
    setCursor(std::abs(x - split_x_) <= kSplitReach ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void DayView::mousePressEvent(QMouseEvent* e) {
    const int x = int(e->position().x());
    if (e->button() != Qt::LeftButton || std::abs(x - split_x_) > kSplitReach ||
        e->position().y() < kTitleHeight)
        return;
    dragging_ = true;
    drag_x_ = x;
    // Keeps the moves and the split cursor with this view while the mouse is over its children.
    // The release handler must give the mouse back.
    grabMouse(Qt::SplitHCursor);
    update();
}

void DayView::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_ || e->button() != Qt::LeftButton) return;
    dragging_ = false;
    releaseMouse();
    // The inner max keeps the upper bound from falling below 3 in a very narrow view, since
    // std::clamp needs its bounds in order.
    const int x = std::clamp(int(e->position().x()), 3, std::max(3, width() - 3));
    // The share is a whole percentage, so the line may settle a little left of the mouse: 300 of
    // 800 gives 37, which lays out at 296. The test on the width avoids a division by zero.
    if (width() > 0) list_share_ = std::clamp(x * 100 / width(), 1, 100);
    lay_out();
    list_->viewport()->update();
    header_->update();
}

}  // namespace varnola
