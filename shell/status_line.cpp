/*
 * Paints a bar with three sunken panes and turns mouse events over the filter pane into callbacks.
 * The setters store a value and call update(), and paintEvent later draws everything from that
 * stored state. The pane rectangles are computed from the current width on each call, so painting
 * and hit tests agree after a resize. A menu choice only goes out through on_command; the shown
 * filter changes when set_filter_bits is called.
 */
#include "shell/status_line.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "shell/commands.h"

namespace varnola {
namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);

// Dark top and left edges with white bottom and right ones make the pane look pressed in. The pen
// is left white, so the caller must set its own before drawing text.
void draw_sunken(QPainter& p, const QRect& r) {
    p.fillRect(r, kLightGrey);
    p.setPen(kDarkGrey);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(Qt::white);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent), filter_bits_(kFilterAll) {
    setObjectName("StatusWnd");
    setFixedHeight(kHeight);
    // Without tracking, Qt sends move events only while a button is held, and hover help would not
    // appear.
    setMouseTracking(true);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

// The 116 is the filter's 44 plus the clock's 72. At width 400 the panes start at 0, 284 and 328.
// Row 0 stays free for the black line paintEvent draws.
QRect StatusLine::message_pane() const {
    return QRect(0, 1, std::max(0, width() - 116), height() - 1);
}
QRect StatusLine::filter_pane() const { return QRect(width() - 116, 1, 44, height() - 1); }
QRect StatusLine::clock_pane() const { return QRect(width() - 72, 1, 72, height() - 1); }

void StatusLine::set_message(const QString& text) {
    message_ = text;
    update();
}

void StatusLine::set_filter_bits(int bits) {
    filter_bits_ = bits;
    update();
}

void StatusLine::set_filter_enabled(bool enabled) {
    filter_enabled_ = enabled;
    update();
}

void StatusLine::set_clock_text(const QString& text) {
    clock_ = text;
    update();
}

QString StatusLine::filter_text() const {
    const bool self = filter_bits_ & kFilterSelf;
    const bool others = filter_bits_ & kFilterOthers;
    if (self && others) return "All";
    if (others) return "Others";
    if (self) return "Self";
    return "None";
}

QStringList StatusLine::visible_texts() const { return {message_, filter_text(), clock_}; }

void StatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kLightGrey);
    p.setPen(Qt::black);
    p.drawLine(0, 0, width() - 1, 0);
    const QRect panes[] = {message_pane(), filter_pane(), clock_pane()};
    for (const QRect& r : panes) draw_sunken(p, r);
    p.setPen(Qt::black);
    // Texts are shown as typed, never as rich text.
    p.drawText(panes[0].adjusted(4, 0, -2, 0),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, message_);
    p.setPen(filter_enabled_ ? QColor(Qt::black) : kDarkGrey);
    p.drawText(panes[1], Qt::AlignCenter | Qt::TextSingleLine, filter_text());
    p.setPen(Qt::black);
    p.drawText(panes[2], Qt::AlignCenter | Qt::TextSingleLine, clock_);
}

void StatusLine::mouseMoveEvent(QMouseEvent* e) {
    if (filter_enabled_ && filter_pane().contains(e->position().toPoint()) && on_hover_help)
        on_hover_help(num(BarId::FilterPane));
}

void StatusLine::mousePressEvent(QMouseEvent* e) {
    if (!filter_enabled_ || !filter_pane().contains(e->position().toPoint())) return;
    QMenu menu(this);
    menu.setObjectName("FilterMenu");
    QAction* self = menu.addAction("Show Self");
    // The object name carries the command number, which is read back after the menu closes.
    self->setObjectName(QString::number(num(Cmd::FilterSelf)));
    self->setCheckable(true);
    self->setChecked(filter_bits_ & kFilterSelf);
    QAction* others = menu.addAction("Show Others");
    others->setObjectName(QString::number(num(Cmd::FilterResources)));
    others->setCheckable(true);
    others->setChecked(filter_bits_ & kFilterOthers);
    // exec blocks until the menu closes and returns null when it is dismissed, in which case no
    // command is sent.
    QAction* chosen = menu.exec(mapToGlobal(filter_pane().topLeft()));
    if (chosen && on_command) on_command(chosen->objectName().toInt());
}

}  // namespace varnola
