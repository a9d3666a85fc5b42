/*
 * Paints a small frameless dialog entirely from code: a cyan ground, three lettered cards in a row
 * and a line of text below them. Positions are fixed pixel offsets around the middle of the width.
 */
#include "views/credits_box.h"

#include <QPainter>

namespace varnola {

bool is_credits_day(CalDate d) {
    return (d.month == 2 && d.day == 14) || (d.month == 4 && d.day == 1) ||
           (d.month == 10 && d.day == 31);
}

CreditsBox::CreditsBox(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName("MAGICPROC");
    resize(320, 140);
}

void CreditsBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 255, 255));
    // The three kinds of Activity, as the icon bar shows them.
    const QColor colours[] = {QColor(0, 0, 255), QColor(0, 160, 0), QColor(255, 0, 0)};
    const char* letters[] = {"S", "T", "E"};
    QFont f = font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        // At a width of 320 the cards start at 85, 140 and 195 and the last ends at 235, leaving
        // 85 pixels free on both sides.
        const QRect card(width() / 2 - 75 + i * 55, 20, 40, 44);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(card);
        // Leaves a coloured band 39 by 9 pixels just inside the top of the black frame, and the
        // letter is centred lower to clear it.
        p.fillRect(card.adjusted(1, 1, 0, -34), colours[i]);
        p.setPen(colours[i]);
        p.drawText(card.adjusted(0, 10, 0, 0), Qt::AlignCenter, letters[i]);
    }
    f.setPixelSize(13);
    f.setBold(false);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 80, width(), 40), Qt::AlignCenter,
               QStringLiteral("Varnola, by the Varnola developers"));
}

}  // namespace varnola
