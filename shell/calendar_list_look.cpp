/*
 * Draws tabbed list lines in two columns, and keeps a one-line label cut to its width. The
 * delegate measures the whole list into one cached column offset that painting and size hints both
 * read, so it must be measured again after the lines change. The label stores the whole text apart
 * from the shown one and cuts from it on each new text and each resize, so widening brings
 * characters back.
 */
#include "shell/calendar_list_look.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>

#include "shell/dialog_units.h"

namespace varnola {
namespace {

constexpr char kFirstTabStop[] = "X:XXXXXXXXXXXXXXXXX";
constexpr int kMargin = 3;  // pixels left of the first part and right of the second

}  // namespace

TabStopDelegate::TabStopDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {
    list->setItemDelegate(this);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setTextElideMode(Qt::ElideNone);
    update_column();
}

void TabStopDelegate::update_column() {
    const QFontMetrics fm(list_->font());
    int widest = 0;
    // A line without a tab counts with its whole text, because section() then returns all of it;
    // paint() can so fit it into the column's width.
    for (int row = 0; row < list_->count(); ++row)
        widest =
            std::max(widest, fm.horizontalAdvance(list_->item(row)->text().section('\t', 0, 0)));
    // With a tab stop 120 pixels wide, a widest first part of 150 and 10 dialog units coming to 15
    // pixels, the column is 3 + max(120, 165) = 168.
    column_ = kMargin + std::max(fm.horizontalAdvance(kFirstTabStop),
                                 widest + DialogUnits(list_->font()).x(10));
    // The lines' widths changed: the view measures them again (and its scroll range).
    list_->doItemsLayout();
    list_->viewport()->update();
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text left in, the style would also paint the line unsplit beneath the two columns.
    opt.text.clear();
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    const QRect r = opt.rect;
    const int tab = text.indexOf('\t');
    painter->drawText(QRect(r.left() + kMargin, r.top(), column_, r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, tab < 0 ? text : text.left(tab));
    if (tab >= 0)
        painter->drawText(QRect(r.left() + column_, r.top(), r.width(), r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, text.mid(tab + 1));
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(option.font);
    const int tab = text.indexOf('\t');
    // The second part starts at column_ however short the first one is: column 168 and a second
    // part of 80 give 168 + 80 + 3 = 251.
    const int width = tab < 0 ? kMargin + fm.horizontalAdvance(text)
                              : column_ + fm.horizontalAdvance(text.mid(tab + 1));
    size.setWidth(width + kMargin);
    return size;
}

ElidedLine::ElidedLine(const QString& widest_fixed, QWidget* parent)
    : QLabel(parent), min_width_(fontMetrics().horizontalAdvance(widest_fixed)) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLine::set_full_text(const QString& text) {
    full_ = text;
    elide();
}

QSize ElidedLine::sizeHint() const { return QSize(min_width_, QLabel::sizeHint().height()); }

QSize ElidedLine::minimumSizeHint() const { return sizeHint(); }

void ElidedLine::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    elide();
}

void ElidedLine::elide() {
    // A label that has no layout width yet, or is squeezed below min_width_, is cut for min_width_
    // instead.
    const int width = std::max(contentsRect().width(), min_width_);
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width));
}

}  // namespace varnola
