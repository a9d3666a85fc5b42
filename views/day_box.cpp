/*
 * Shows one day's entries in a popup and reports the one chosen. open() loads the entries, sizes
 * and places the box and shows it; the box deletes itself after closing. Pointer and arrow keys
 * move a shared highlight, and a release or Enter passes the held keys through held_action() to
 * choose(), which closes the box and then calls on_choice. Items are numbered from 0 to n + 1,
 * where 0 and n + 1 are the frame's edges, so entry k is item k + 1.
 */
#include "views/day_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "controls/look.h"

namespace varnola {
namespace {
constexpr int kMargin = 12;
}

// Returns null both when loading fails and when the day has no entries. The caller sets on_choice
// on the returned box and must not keep the plain pointer beyond the closing, which deletes the
// box.
DayBox* DayBox::open(const ViewState& state, CalDate day, QPoint screen, QWidget* parent) {
    std::vector<DayBoxEntry> entries;
    if (!load_day_box(state, day, entries) || entries.empty()) return nullptr;
    auto* box = new DayBox(state, day, std::move(entries), parent);
    // This must be the font that paintEvent uses, or the measured widths and item height no longer
    // fit the drawn text.
    const QFontMetrics fm(list_font(500));
    int widest = 0;
    for (const QString& t : box->texts_) widest = std::max(widest, fm.horizontalAdvance(t));
    const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1024, 768);
    // The width may fill the larger side of the pointer, less 20: on a screen 1024 wide with the
    // pointer at x = 900, that is the larger of 104 and 880. The 24 added to the text is the
    // margin of 12 on both sides.
    const int limit = std::max(area.width() - screen.x() - 20, screen.x() - 20);
    const int width = std::min(widest + 24, limit);
    box->item_height_ = fm.height() + 4;
    box->resize(std::max(width, 2 * kMargin + 10),
                box->item_height_ * int(box->entries_.size() + 2));
    // As a popup menu does, the list opens to the left of or above the pointer when it would
    // run off the screen there, so that every entry can be reached.
    QPoint at = screen;
    // QRect::right() is the last column inside, so the edge is one further. A box 200 wide opened
    // at 900 would end at 1100, past 1024, and moves to 700.
    if (at.x() + box->width() > area.right() + 1)
        at.setX(std::max(area.left(), screen.x() - box->width()));
    if (at.y() + box->height() > area.bottom() + 1)
        at.setY(std::max(area.top(), screen.y() - box->height()));
    box->move(at);
    box->show();
    return box;
}

DayBox::DayBox(const ViewState& state, CalDate day, std::vector<DayBoxEntry> entries,
               QWidget* parent)
    : QWidget(parent, Qt::Popup), day_(day), entries_(std::move(entries)) {
    setObjectName("DAYBOX");
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // texts_ runs parallel to entries_, and painting reads both with the same index, so neither
    // may change alone.
    for (const DayBoxEntry& e : entries_)
        texts_ << QString::fromStdString(day_box_text(e, state.regional));
    timer_.setInterval(kCloseAfterMs);
    // The timer repeats, so a box kept open by a held left button is looked at again after another
    // interval.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) close();
    });
    timer_.start();
}

QStringList DayBox::texts() const { return texts_; }

QRect DayBox::entry_rect(int i) const { return QRect(0, i * item_height_, width(), item_height_); }

// Gives -1 outside the box, else an item number that may be an edge: with items 20 high, y = 45 is
// item 2, the second entry. The height is 0 until open() sets it, and the test prevents a division
// by zero.
int DayBox::index_at(QPoint p) const {
    if (item_height_ <= 0 || !rect().contains(p)) return -1;
    return p.y() / item_height_;
}

void DayBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(list_font(500));
    const int n = int(entries_.size());
    for (int i = 0; i <= n + 1; ++i) {
        const QRect r = entry_rect(i);
        p.fillRect(r, kLightGrey);
        const QRect middle = r.adjusted(kMargin, 0, -kMargin, 0);
        if (i >= 1 && i <= n) {
            p.fillRect(middle, i == highlighted_ ? kLightGrey : kWhite);
            p.setPen(kBlack);
            // Texts end at the white middle, never over the raised frame.
            p.save();
            p.setClipRect(middle);
            p.drawText(middle.adjusted(0, 2, 0, 0),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texts_[i - 1]);
            p.restore();
            if (entries_[i - 1].type & 0x10) {
                const int y = r.center().y() + 2;
                p.drawLine(r.left() + kMargin, y, r.right() - kMargin, y);
            }
        }
        // The raised edges on both sides; the edge items close the frame at top and bottom.
        p.setPen(kWhite);
        p.drawLine(middle.left() - 3, r.top(), middle.left() - 3, r.bottom());
        p.setPen(kDarkGrey);
        p.drawLine(middle.right() + 2, r.top(), middle.right() + 2, r.bottom());
        p.setPen(kBlack);
        p.drawLine(middle.right() + 3, r.top(), middle.right() + 3, r.bottom());
        if (i == 0) {
            p.setPen(kWhite);
            p.drawLine(middle.left() - 3, r.bottom() - 2, middle.right() + 2, r.bottom() - 2);
        } else if (i == n + 1) {
            p.setPen(kDarkGrey);
            p.drawLine(middle.left() - 3, r.top() + 2, middle.right() + 3, r.top() + 2);
            p.setPen(kBlack);
            p.drawLine(middle.left() - 3, r.top() + 3, middle.right() + 3, r.top() + 3);
        }
    }
}

// Unlike highlight(), this may store an edge item. No entry is then painted as highlighted, and
// choose() refuses such an index. Any movement restarts the closing time, even within one item.
void DayBox::mouseMoveEvent(QMouseEvent* e) {
    const int i = index_at(e->position().toPoint());
    if (i != highlighted_) {
        highlighted_ = i;
        update();
    }
    timer_.start();
}

// The letters win over Ctrl, so Ctrl+X is a cut and not the slate. With several letters held, X
// goes before C and C before V.
DayBoxAction DayBox::held_action() const {
    if (held_keys_.contains(Qt::Key_X)) return DayBoxAction::Cut;
    if (held_keys_.contains(Qt::Key_C)) return DayBoxAction::Copy;
    if (held_keys_.contains(Qt::Key_V)) return DayBoxAction::Paste;
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) return DayBoxAction::Slate;
    return DayBoxAction::Edit;
}

void DayBox::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (!rect().contains(p)) {
        // The release of the press that opened the popup, or a click elsewhere.
        if (e->button() != Qt::LeftButton || highlighted_ >= 0) close();
        return;
    }
    const int i = index_at(p);
    if (i >= 1 && i <= int(entries_.size()))
        choose(i - 1, held_action());
    else
        close();
}

void DayBox::highlight(int i) {
    highlighted_ = i >= 1 && i <= int(entries_.size()) ? i : -1;
    update();
}

void DayBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    const int n = int(entries_.size());
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        const int step = e->key() == Qt::Key_Down ? 1 : -1;
        // Steps in a ring from 1 to n. With n = 3, Down from 3 gives (2 + 1 + 3) % 3 + 1 = 1 and
        // Up from 1 gives (0 - 1 + 3) % 3 + 1 = 3. Adding n keeps the left side from going
        // negative. n is at least 1 because open() makes no empty box.
        highlight(highlighted_ < 1 ? (step > 0 ? 1 : n) : (highlighted_ - 1 + step + n) % n + 1);
        timer_.start();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && highlighted_ >= 1) {
        choose(highlighted_ - 1, held_action());
        return;
    }
    // Auto-repeat also sends releases, so repeats are ignored here and in keyReleaseEvent;
    // otherwise a held letter would keep dropping out of the set.
    if (!e->isAutoRepeat()) held_keys_.insert(e->key());
    timer_.start();
}

void DayBox::keyReleaseEvent(QKeyEvent* e) {
    if (!e->isAutoRepeat()) held_keys_.remove(e->key());
}

// i counts entries from 0, not items. chosen_ lets one choice through at most. Entry, day and
// callback are copied before close(), because the box may be deleted while the callback runs, for
// instance if that opens a dialog; no member is touched after it.
void DayBox::choose(int i, DayBoxAction action) {
    if (chosen_ || i < 0 || i >= int(entries_.size())) return;
    chosen_ = true;
    const DayBoxEntry entry = entries_[size_t(i)];
    const CalDate day = day_;
    auto choice = on_choice;
    close();
    if (choice) choice(entry, action, day);
}

}  // namespace varnola
