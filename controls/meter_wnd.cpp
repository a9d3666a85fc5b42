/*
 * Paints a bar in two coloured parts with the percentage written across both. The setters store a
 * value and repaint, and each paint works out the percentage afresh from position and range, so no
 * derived number can go stale. The text is drawn once per part, clipped to that part and in the
 * complement of its fill, so it changes colour where the parts meet.
 */
#include "controls/meter_wnd.h"

#include <QPainter>

#include "controls/look.h"

namespace varnola {

namespace {
QColor complement(const QColor& c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}
}  // namespace

MeterWnd::MeterWnd(QWidget* parent) : QWidget(parent) {
    setProperty("windowClass", "MeterWnd");
    setFocusPolicy(Qt::NoFocus);
    resize(200, 20);
}

void MeterWnd::set_range(uint16_t r) { range_ = r, repaint(); }
void MeterWnd::set_position(uint16_t p) { position_ = p, repaint(); }
void MeterWnd::set_done_colour(const QColor& c) { done_ = c, repaint(); }
void MeterWnd::set_remaining_colour(const QColor& c) { remaining_ = c, repaint(); }
void MeterWnd::set_shown(uint16_t s) { shown_ = s, repaint(); }

uint16_t MeterWnd::advance() {
    const uint16_t old = position_;
    // At 65535 the cast brings the position round to 0.
    set_position(uint16_t(position_ + 1));
    return old;
}

int MeterWnd::percentage() const {
    if (range_ == 0) return 0;  // taken as range 1 at position 0
    // The product fits an int even at 65535 * 100. Position 1 of 3 gives 33, and 150 of 100 is cut
    // to 100.
    return std::min(100, int(position_) * 100 / int(range_));
}

QString MeterWnd::text() const { return QString::asprintf("%d%% Done", percentage()); }

void MeterWnd::paintEvent(QPaintEvent*) {
    if (shown_ != 1) return;
    QPainter p(this);
    const int w = width(), h = height();
    const int pct = percentage();
    // Right and bottom edges are exclusive: done is x 2 up to pct × w / 100 - 1, the
    // remaining part from there (or 2) up to w - 2, both from y 1 up to h - 1.
    const int done_right = pct * w / 100 - 1;
    QFont f = font();
    p.setFont(f);
    const QFontMetrics fm(f);
    const QString t = text();
    const int tx = (w - fm.horizontalAdvance(t)) / 2;
    const int ty = (h - fm.boundingRect(QLatin1Char('A')).height()) / 2;
    const QRect text_rect(tx, ty, fm.horizontalAdvance(t), fm.height());

    const QRect done(2, 1, std::max(0, done_right - 2), std::max(0, h - 2));
    // With w 200 at 50%, done_right is 99: done covers x 2 to 98 and the rest starts at 99. At 0%
    // done_right is -1, so the rest starts at 2.
    const int rem_left = std::max(done_right, 2);
    const QRect remaining(rem_left, 1, std::max(0, w - 2 - rem_left), std::max(0, h - 2));
    const struct {
        QRect r;
        QColor fill;
    } parts[] = {{done, done_}, {remaining, remaining_}};
    for (const auto& part : parts) {
        if (part.r.isEmpty()) continue;
        p.fillRect(part.r, part.fill);
        p.save();
        p.setClipRect(part.r);
        p.setPen(complement(part.fill));
        p.drawText(text_rect, Qt::AlignLeft | Qt::AlignTop, t);
        p.restore();
    }
}

}  // namespace varnola
