/*
 * Builds the about box in its constructor and paints its edges. Positions are given in dialog
 * units, which DialogUnits derives from the dialog's font, so the font has to be set before it is
 * made. The controls carry their AboutControl number as object name, and the three count labels
 * are kept in values_ for paintEvent to frame.
 */
#include "shell/about_box.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "controls/banner.h"
#include "controls/look.h"
#include "shell/dialog_units.h"

namespace varnola {
namespace {

QString id_of(AboutControl c) { return QString::number(static_cast<int>(c)); }

constexpr const char kAuthors[] = "Varnola - written by the Varnola team";

// "VELMOICON": a calendar leaf.
QPixmap velmo_icon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(3, 4, 26, 25), Qt::white);
    p.fillRect(QRect(3, 4, 26, 7), QColor(128, 0, 0));
    p.setPen(Qt::black);
    p.drawRect(QRect(3, 4, 25, 24));
    // Four columns at x 7, 13, 19 and 25 and three rows at y 14, 19 and 24; the last column ends
    // at x 27, just inside the frame line at x 28.
    for (int x = 7; x < 28; x += 6)
        for (int y = 14; y < 28; y += 5) p.fillRect(QRect(x, y, 3, 2), kDarkGrey);
    return pm;
}

}  // namespace

QString about_banner_text() { return QStringLiteral("* %1 *   ").arg(kAuthors); }

AboutBox::AboutBox(const CalendarCounts& counts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QString::number(kNumber));
    QFont f("Helv");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    setFont(f);

    const DialogUnits du(font());
    setFixedSize(du.x(213), du.y(167));
    // Takes dialog units, not pixels. The plain text format keeps Qt from treating the text as
    // markup.
    auto label = [&](const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(du.rect(x, y, w, h));
        return l;
    };
    label("Varnola Version 1.0", 5, 6, 166, 10);
    label("Authors :", 5, 63, 40, 8);
    label("Calendar Summary :", 5, 90, 74, 9);
    label("Number of Users", 6, 105, 81, 8);
    label("Number of Resources", 6, 118, 81, 8);
    label("Total Number of Activities", 6, 130, 93, 8);

    banner_ = new BannerWnd(this);
    banner_->setObjectName(id_of(AboutControl::Banner));
    banner_->setProperty("windowClass", "bannerwnd");
    banner_->setGeometry(du.rect(5, 72, 199, 12));
    banner_->set_text(about_banner_text());

    const int values[3] = {counts.users, counts.resources, counts.activities};
    const AboutControl ids[3] = {AboutControl::Users, AboutControl::Resources,
                                 AboutControl::Activities};
    const int tops[3] = {105, 117, 129};
    for (int i = 0; i < 3; ++i) {
        // A count of -1 leaves the field blank, while a count of 0 is shown as "0".
        QLabel* v = label(values[i] >= 0 ? QString::asprintf("%d", values[i]) : QString(), 106,
                          tops[i], 32, 10);
        v->setObjectName(id_of(ids[i]));
        // Without this the label would not fill its background and the white set below would not
        // show.
        v->setAutoFillBackground(true);
        QPalette white = v->palette();
        white.setColor(QPalette::Window, kWhite);
        v->setPalette(white);
        values_[i] = v;
    }

    auto* icon = new QLabel(this);
    icon->setObjectName(id_of(AboutControl::Icon));
    icon->setPixmap(velmo_icon());
    icon->move(du.x(189), du.y(6));
    // In pixels, unlike the position, because the pixmap is 32 by 32 and is not scaled with the
    // font.
    icon->resize(32, 32);

    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName(id_of(AboutControl::Ok));
    ok->setGeometry(du.rect(7, 147, 40, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    apply_program_look(this);
}

void AboutBox::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    draw_raised_edge(p, rect().adjusted(0, 0, -1, -1));
    // Drawn on the dialog's own surface; the labels are painted after it and cover whatever falls
    // within their geometry.
    for (QWidget* v : values_) draw_sunken_frame(p, v->geometry());
}

}  // namespace varnola
