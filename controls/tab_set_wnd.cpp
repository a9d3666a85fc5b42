/*
 * Keeps a row of draggable dividers as percentages and as pixels, and paints captions between
 * them. A resize works out the pixels from the percentages; a finished drag shifts the pixels and
 * works the percentages out from them. During the drag just a tracking line moves, and the
 * dividers follow at the release. Drags, paints and the context menu are all reported through one
 * signal with a code.
 */
#include "controls/tab_set_wnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/look.h"
#include "controls/text_menu.h"

namespace varnola {

TabSetWnd::TabSetWnd(QWidget* parent) : QWidget(parent) {
    setProperty("windowClass", "TabSetWnd");
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);
    setFocusPolicy(Qt::NoFocus);  // a static control to dialog navigation
    width_ = width();
}

// Dividers past a lowered count keep their values and return when the count grows.
void TabSetWnd::set_count(int n) { count_ = std::clamp(n, 0, kMaxDividers); }

TabSetWnd::Divider TabSetWnd::divider(int i) const {
    return i >= 0 && i < count_ ? dividers_[i] : Divider{};
}

void TabSetWnd::set_percent(int i, int percent) {
    // Slots at or past count_ are accepted too, so percentages can be set before the count.
    if (i < 0 || i >= kMaxDividers) return;
    dividers_[i].percent = percent;
    // Multiplied in long long to avoid overflow, then cut down: 33 percent of 250 is 82.
    dividers_[i].x = int(static_cast<long long>(percent) * width_ / 100);
}

void TabSetWnd::set_caption(int i, const QString& text) {
    // The count must be set before the captions, or they are dropped.
    if (i < 0 || i >= count_ || captions_[i] == text) return;
    captions_[i] = text;
    update();
}

int TabSetWnd::divider_at(int x) const {
    // Backwards, so that of several dividers on one spot the last is taken; that one is free to
    // move right without pushing the others along.
    for (int i = count_ - 1; i >= 0; --i)
        if (std::abs(dividers_[i].x - x) < 4) return i;
    return -1;
}

void TabSetWnd::resizeEvent(QResizeEvent*) {
    width_ = width();
    for (int i = 0; i < kMaxDividers; ++i) set_percent(i, dividers_[i].percent);
}

void TabSetWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int h = height();
    for (int i = 0; i < count_; ++i) {
        const int x = dividers_[i].x;
        p.setPen(kWhite);
        p.drawLine(x, 1, x, h - 2);
        p.setPen(kDarkGrey);
        p.drawLine(x + 1, 1, x + 1, h - 2);
    }
    const QFont font = list_font(500);
    p.setFont(font);
    const QFontMetrics fm(font);
    for (int i = 0; i < count_; ++i) {
        if (captions_[i].isEmpty()) continue;
        const int left = dividers_[i].x + 2;
        const int right = i + 1 < count_ ? dividers_[i + 1].x : kCaptionEnd;
        // A divider at or left of the one before it leaves no room, and the earlier caption is
        // skipped.
        if (right <= left) continue;
        const QRect r(left, (h - fm.height()) / 2, right - left, fm.height());
        p.setClipRect(r);
        p.fillRect(QRect(left, r.top(), std::min(right - left, fm.horizontalAdvance(captions_[i])),
                         fm.height()),
                   kLightGrey);
        p.setPen(kBlack);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, captions_[i]);
        p.setClipping(false);
    }
    if (dragging_ >= 0) {
        p.setPen(kWhite);
        p.drawLine(drag_line_, 0, drag_line_, h - 1);
    }
    // After every paint the parent is asked for the captions; a caption that did not change
    // does not repaint, so this does not loop.
    emit notify(kCaptionsNeeded);
}

void TabSetWnd::mousePressEvent(QMouseEvent* e) {
    const int x = int(e->position().x());
    if (e->button() == Qt::RightButton) {
        TextMenu m;
        m.groups.push_back({TextMenuItem::make("Set Tabs to Default", kSetTabsToDefault)});
        m.font = system_font();
        m.pos = e->globalPosition().toPoint();
        m.owner = [this](int) { emit notify(kResetRequested); };
        show_text_menu(m);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    const int k = divider_at(x);
    if (k < 0) return;
    dragging_ = k;
    drag_line_ = x;
    // The grab keeps moves and the release coming here when the pointer leaves the header.
    grabMouse();
    update();
}

void TabSetWnd::mouseMoveEvent(QMouseEvent* e) {
    const int x = int(e->position().x());
    if (dragging_ < 0) {
        setCursor(divider_at(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    // Both limits are exclusive. With dividers at 50 and 120, the second can go no further left
    // than 51; the first is held by minimum_x_ instead.
    const int left = dragging_ == 0 ? minimum_x_ : dividers_[dragging_ - 1].x;
    const int right = width();
    // Outside the limits the line stays where it was.
    if (x > left && x < right) {
        drag_line_ = x;
        update();
    }
}

void TabSetWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || dragging_ < 0) return;
    releaseMouse();
    const int k = dragging_;
    dragging_ = -1;
    // Taken before the loop, which changes this divider's x. All later dividers shift by the same
    // distance and keep their gaps: 50, 120, 180 with the second dragged to 140 becomes 50, 140,
    // 200.
    const int d = drag_line_ - dividers_[k].x;
    for (int i = k; i < count_; ++i) {
        dividers_[i].x += d;
        // At zero width the old percentages stay, which also avoids dividing by zero.
        if (width_ > 0)
            dividers_[i].percent = int(static_cast<long long>(dividers_[i].x) * 100 / width_);
    }
    emit notify(kDividersMoved);
    update();
}

}  // namespace varnola
