/*
 * Shows the loaded Activities as a list widget under a header with movable columns. load() fills
 * load_, then fill_rows() derives rows_ and makes one item per row carrying its record index,
 * which the delegate uses to paint straight from the box's load. Items, rows_ and load_ must
 * therefore change together: a row number indexes rows_, whose value indexes the records. Column
 * positions are kept in the user's configuration and passed to and from the header, and the box
 * answers the date drop message with the date of the row under the point.
 */
#include "views/activity_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cstdio>

#include "controls/tab_set_wnd.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"

namespace varnola {
namespace {

// Draws the rows: each item's data is the index of its record.
class RowDelegate : public QStyledItemDelegate {
  public:
    // The box is also the delegate's parent and destroys it, so the plain pointer cannot outlive
    // the box.
    explicit RowDelegate(ActivityListBox* box) : QStyledItemDelegate(box), box_(box) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int record = index.data(Qt::UserRole).toInt();
        const ListLoad& load = box_->loaded();
        // During load() the records are replaced before the items are, so a repaint in between may
        // bring an index beyond the new records.
        if (record < 0 || record >= int(load.records.size())) return;
        const TaskRecord& rec = load.records[record];
        // The header's width is the base of the percentages, so that the texts line up with its
        // dividers even if the row is narrower.
        const int width = box_->header() ? box_->header()->width() : option.rect.width();
        const bool own = rec.resource == box_->request().resource;
        paint_list_row(*p, option.rect, width, box_->columns(), rec,
                       row_texts(rec, load, regional_), own, option.state & QStyle::State_Selected,
                       box_->row_look());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), list_row_height(box_->row_look().font));
    }
    RegionalSettings regional_;

  private:
    ActivityListBox* box_;
};

}  // namespace

ActivityListBox::ActivityListBox(ViewState& state, ColumnPositions UserConfigRecord::*columns,
                                 QWidget* parent)
    : QListWidget(parent), state_(state), columns_(columns) {
    setObjectName(QString::number(kId));
    auto* delegate = new RowDelegate(this);
    delegate->regional_ = state.regional;
    setItemDelegate(delegate);
    // Lets the view use one size hint for all rows, which holds because the row height depends on
    // the font alone.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    apply_look();
}

void ActivityListBox::apply_look() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, state_.look.day_background);
    setPalette(pal);
    viewport()->update();
}

void ActivityListBox::attach_header(TabSetWnd* header) {
    header_ = header;
    header->set_count(5);
    header->set_minimum_x(0);
    for (int i = 0; i < 5; ++i) {
        header->set_percent(i, columns()[i]);
        header->set_caption(i, column_caption(i));
    }
    // Connected last, so a notification raised by the set-up calls above does not come back to
    // header_notified.
    connect(header, &TabSetWnd::notify, this, &ActivityListBox::header_notified);
}

void ActivityListBox::header_notified(int code) {
    if (!header_) return;
    switch (code) {
        case TabSetWnd::kDividersMoved:
            // The stored positions are unsigned 16-bit numbers, so a divider at -3 percent is
            // stored as 0 and not as 65533.
            for (int i = 0; i < 5; ++i)
                columns()[i] = uint16_t(std::clamp(header_->divider(i).percent, 0, 0xFFFF));
            viewport()->update();
            return;
        case TabSetWnd::kCaptionsNeeded:
            for (int i = 0; i < 5; ++i) header_->set_caption(i, column_caption(i));
            return;
        case TabSetWnd::kResetRequested:
            columns() = kDefaultColumns;
            for (int i = 0; i < 5; ++i) header_->set_percent(i, columns()[i]);
            header_->update();
            viewport()->update();
            return;
        default:
            return;
    }
}

// Only the font and the background follow the state; text and selection colours keep the defaults
// of RowLook.
RowLook ActivityListBox::row_look() const {
    RowLook look;
    look.font = state_.look.day_activities;
    look.background = state_.look.day_background;
    return look;
}

void ActivityListBox::load(const ListRequest& request, MarksRequest* marks) {
    request_ = request;
    // Whatever user the caller put in, the list is loaded for the state's user. request_ is a
    // copy, so the count and capacity that load_list sets are found there and not in the caller's
    // request.
    request_.resource = state_.user;
    load_list(state_, request_, load_, marks);
    if (load_.limit_reached) {
        char text[256];
        std::snprintf(text, sizeof text, load_string(2049).c_str(), int(load_.records.size()));
        message_box(this, std::string(text), error_title(), mb::kOk | mb::kIconStop);
    }
    fill_rows();
}

void ActivityListBox::fill_rows() {
    // Updates are held back so the list is not repainted for each item added.
    setUpdatesEnabled(false);
    clear();
    rows_ = list_rows(load_, request_);
    for (int record : rows_) {
        // The text is just the record index as a string and is not painted; the delegate reads the
        // number under UserRole and draws the row from the record.
        auto* item = new QListWidgetItem(QString::number(record), this);
        item->setData(Qt::UserRole, record);
    }
    // Selecting the first row gives current_record() something to return right after a load; an
    // empty list has no current row.
    if (!rows_.empty()) setCurrentRow(0);
    setUpdatesEnabled(true);
    viewport()->update();
}

// Returns null without a current row. The pointer leads into load_.records, so it must not be kept
// across a load().
const TaskRecord* ActivityListBox::current_record() const {
    const int row = currentRow();
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    const int record = rows_[row];
    return record < int(load_.records.size()) ? &load_.records[record] : nullptr;
}

RowActions ActivityListBox::current_actions() const {
    const TaskRecord* rec = current_record();
    return rec ? row_actions(*rec, state_.user) : RowActions{};
}

DateDropBlock ActivityListBox::drop_block(QPoint point) const {
    const QPoint local = viewport()->mapFrom(this, point);
    const int height = list_row_height(row_look().font);
    const QModelIndex top = indexAt(QPoint(1, 1));
    // The row is counted from the first visible one: with a height of 16 and row 3 on top, y = 40
    // gives 2 + 3 = row 5.
    const int row =
        (local.y() < 0 ? -1 : local.y() / std::max(1, height)) + (top.isValid() ? top.row() : 0);
    CalDate date = request_.from;
    // A point above the viewport or below the last row keeps the first day of the request. The
    // test of y itself is needed because in a scrolled list -1 plus the top row can still be an
    // existing row.
    if (local.y() >= 0 && row >= 0 && row < int(rows_.size()))
        date = load_.records[rows_[row]].start_date;
    DateDropBlock block = DateDropBlock::whole_day(date);
    block.kind = DateDropBlock::kKindListRow;
    return block;
}

QStringList ActivityListBox::row_lines() const {
    QStringList out;
    for (int record : rows_) {
        const std::array<QString, 5> t = row_texts(load_.records[record], load_, state_.regional);
        QStringList cells(t.begin(), t.end());
        // A tab is a clear separator here, since row_texts has already turned tabs inside the
        // texts into blanks.
        out << cells.join('\t');
    }
    return out;
}

bool ActivityListBox::event(QEvent* e) {
    if (MessageEvent* m = as_message(e); m && m->message() == msg::kDateDropBlock) {
        // The message carries the point in the box's own coordinates, as drop_block_at sends it,
        // and the block travels back as a typed payload.
        m->set_reply(make_payload(drop_block(QPoint(int(m->w()), int(m->l())))));
        m->set_result(1);
        return true;
    }
    return QListWidget::event(e);
}

void ActivityListBox::keyPressEvent(QKeyEvent* e) {
    // Without a current record the key goes on to the base class, so receivers of row_activated
    // can count on there being one.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && current_record()) {
        emit row_activated();
        return;
    }
    QListWidget::keyPressEvent(e);
}

void ActivityListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && index.isValid()) {
        // The row is made current before the signal, so that a receiver asking for
        // current_record() gets the row that was clicked.
        setCurrentRow(index.row());
        emit row_activated();
        return;
    }
    QListWidget::mouseDoubleClickEvent(e);
}

}  // namespace varnola
