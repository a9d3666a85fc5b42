/*
 * Runs a line of text leftwards without end, as copies laid side by side. The timer started in the
 * constructor drives tick(), which moves offset_, the x where the first copy starts, and shifts
 * the drawn pixels by the same step; paintEvent() then draws the uncovered strip from offset_.
 * Text and step can also be set and read through messages, which event() answers.
 */
#include "controls/banner.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

#include "controls/look.h"
#include "platform/messages.h"

namespace varnola {
namespace {

constexpr int kTextTop = 5;

}  // namespace

BannerWnd::BannerWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("BannerWnd");
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.start(kTickMs, this);
}

void BannerWnd::set_text(const QString& text) {
    text_ = text;
    offset_ = 0;
    update();
}

// A negative step becomes 0, which holds the text still, so the text never moves right.
void BannerWnd::set_step(int pixels) { step_ = std::clamp(pixels, 0, 0xFFFF); }

int BannerWnd::text_width() const {
    return text_.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text_);
}

void BannerWnd::tick() {
    const int w = text_width();
    // Once a whole copy has left on the left, the next one takes its place, and the picture stays
    // the same. With a width of 100 and a step of 3, -99 goes to -102, then wraps to -2 and moves
    // on to -5.
    if (w > 0 && -w >= offset_) offset_ += w;
    offset_ -= step_;
    // Moving the pixels already drawn leaves only the uncovered strip at the right to paint.
    scroll(-step_, 0);
}

bool BannerWnd::event(QEvent* e) {
    if (MessageEvent* m = as_message(e)) {
        switch (m->message()) {
            case kSetText: {
                const QString* text = m->payload_as<QString>();
                set_text(text ? *text : QString());
                return true;
            }
            case kGetText:
                m->set_reply(make_payload(text_));
                m->set_result(text_.size());
                return true;
            case kSetStep:
                set_step(static_cast<int>(m->w()));
                return true;
            case kGetStep:
                m->set_result(step_);
                return true;
            default:
                break;
        }
    }
    return QWidget::event(e);
}

void BannerWnd::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect area = e->rect();
    p.fillRect(area, kLightGrey);
    const int w = text_width();
    // With a width of 0 the loop below would never advance.
    if (w <= 0) return;
    p.setFont(font());
    p.setPen(kBlack);
    const int baseline = kTextTop + QFontMetrics(font()).ascent();
    for (int x = offset_; x <= area.right(); x += w) {
        if (x + w < area.left()) continue;
        p.drawText(x, baseline, text_);
    }
}

void BannerWnd::timerEvent(QTimerEvent* e) {
    if (e->timerId() == timer_.timerId())
        tick();
    else
        QWidget::timerEvent(e);
}

}  // namespace varnola
