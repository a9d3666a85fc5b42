/*
 * Draws the button bar and turns its clicks and hovering into calls of on_command and
 * on_hover_help, each skipped while it is not set. The buttons have fixed positions; on a resize,
 * lay_out_overflow() hides the command buttons that no longer fit and shows the overflow button in
 * their place. The overflow menu is built from the buttons hidden at that moment and reports
 * through the same on_command. Pictures are drawn in code, the view picker's again on a change of
 * view and the day button's on a change of date.
 */
#include "shell/icon_bar.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/icon_menu.h"
#include "dates/date_text.h"
#include "shell/commands.h"

namespace varnola {
namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);

// One entry of kButtons, which has to stay ordered by x with CurrentDay first: set_today() takes
// the front button, and lay_out_overflow() scans from the back and stops at the first button that
// fits.
struct ButtonPlace {
    Cmd command;
    int x;
};
// The command buttons at y 5, 40 x 40.
constexpr ButtonPlace kButtons[] = {
    {Cmd::CurrentDay, 155}, {Cmd::ResourceList, 195}, {Cmd::TodoList, 235},
    {Cmd::Print, 275},      {Cmd::Utilities, 315},    {Cmd::HelpIndex, 355},
};
constexpr int kButtonY = 5;
constexpr int kButtonSize = 40;

// Light from the top left makes the frame look raised, and the swapped colours make it look
// sunken. The second pair of lines is drawn last and so owns the two corners it shares with the
// first.
void frame_3d(QPainter& p, const QRect& r, bool raised) {
    p.setPen(raised ? QColor(Qt::white) : kDarkGrey);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? kDarkGrey : QColor(Qt::white));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// The pictures are the program's own drawings, 32 x 32.
QPixmap draw_picture(int id, int view_mode = 0, bool second = false) {
    QPixmap pm(32, 32);
    // A new QPixmap has undefined contents; the transparent ground also lets the button's grey
    // show through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QPen(Qt::black, 1));
    switch (id) {
        case num(BarId::ViewPicker): {
            static const char* const kLetters[] = {"D", "W", "M", "Q", "Y", "C"};
            p.fillRect(QRect(4, 5, 24, 22), Qt::white);
            p.drawRect(QRect(4, 5, 24, 22));
            p.fillRect(QRect(4, 5, 24, 6), QColor(0, 0, 128));
            p.setPen(QColor(0, 0, 128));
            // Views 1 to 6 pick the letters in order, so 3 gives index 2, "M". Any other value,
            // the default 0 included, gives index 1, "W".
            const int v = view_mode >= 1 && view_mode <= 6 ? view_mode - 1 : 1;
            p.drawText(QRect(4, 11, 24, 16), Qt::AlignCenter, kLetters[v]);
            break;
        }
        case num(Cmd::ResourceList):
            for (int i = 0; i < 3; ++i) {
                p.setBrush(QColor(0, 0, 160));
                p.drawEllipse(QPoint(9, 9 + i * 7), 2, 2);
                p.drawLine(14, 9 + i * 7, 27, 9 + i * 7);
            }
            break;
        case num(Cmd::TodoList):
            p.fillRect(QRect(6, 4, 20, 24), Qt::white);
            p.drawRect(QRect(6, 4, 20, 24));
            p.setPen(QPen(QColor(0, 128, 0), 2));
            for (int i = 0; i < 3; ++i)
                p.drawPolyline(QPolygon(
                    {QPoint(9, 10 + i * 6), QPoint(11, 12 + i * 6), QPoint(15, 8 + i * 6)}));
            break;
        case num(Cmd::Print):
            // Painted from back to front: the body covers the lower edge of the sheet, and the
            // printed page covers the lower part of the body.
            p.setBrush(Qt::white);
            p.drawRect(QRect(10, 4, 12, 10));
            p.setBrush(kDarkGrey);
            p.drawRect(QRect(4, 13, 24, 10));
            p.setBrush(Qt::white);
            p.drawRect(QRect(9, 20, 14, 8));
            break;
        case num(Cmd::Utilities):
            p.setPen(QPen(kDarkGrey.darker(150), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(8, 24, 22, 10);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(kDarkGrey);
            p.drawEllipse(QPoint(23, 9), 5, 5);
            break;
        case num(Cmd::HelpIndex):
            f.setPixelSize(22);
            p.setFont(f);
            p.setPen(QColor(0, 0, 160));
            p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "?");
            break;
        case num(BarId::Overflow):
            if (second) {
                p.setBrush(Qt::black);
                for (int i = 0; i < 3; ++i) p.drawEllipse(QPoint(8 + i * 8, 16), 2, 2);
            } else {
                p.setBrush(Qt::black);
                p.drawPolygon(QPolygon({QPoint(9, 12), QPoint(23, 12), QPoint(16, 21)}));
            }
            break;
        // CurrentDay has no case here and would get an empty picture; its face comes from
        // today_picture().
        default:
            break;
    }
    return pm;
}

}  // namespace

// Weekday on the first line, month and day on the second, on a white field inside a grey border of
// 2 pixels. Unlike the other pictures this one is opaque and takes its size from the caller.
QPixmap today_picture(const LocalMoment& today, QSize size) {
    QPixmap pm(size);
    pm.fill(kLightGrey);
    QPainter p(&pm);
    p.fillRect(QRect(2, 2, size.width() - 4, size.height() - 4), Qt::white);
    // A string_view need not end in a zero byte, so the conversions below pass the length along.
    const std::string_view day = day_name(today.weekday);
    const std::string_view month = month_name(today.month);
    const QString text =
        QStringLiteral("%1\n%2 %3")
            .arg(QString::fromUtf8(day.data(), static_cast<qsizetype>(day.size())),
                 QString::fromUtf8(month.data(), static_cast<qsizetype>(month.size())))
            .arg(today.day);
    // Two thirds of the system font's height, smaller where the names would not fit the
    // button (our system font is larger than the one the picture was laid out for).
    QFont f;
    f.setWeight(QFont::Light);
    const QRect inner(2, 2, size.width() - 4, size.height() - 4);
    // For a system font 18 pixels high the search starts at 12. A height of 8 would give 5 and is
    // raised to 6, the smallest size used.
    int pixels = std::max(6, QFontMetrics(QFont()).height() * 2 / 3);
    // Takes the first size at which the wider line fits; only the width is tested. Size 6 is not
    // measured but accepted as the last resort.
    for (; pixels > 6; --pixels) {
        f.setPixelSize(pixels);
        if (QFontMetrics(f).boundingRect(inner, Qt::AlignCenter, text).width() <= inner.width())
            break;
    }
    // Needed when no size passed the test: the font then still has 7 pixels from the last round,
    // or no pixel size at all if the search started at 6.
    f.setPixelSize(pixels);
    p.setFont(f);
    p.setPen(Qt::red);
    p.drawText(QRect(2, 2, size.width() - 4, size.height() - 4), Qt::AlignCenter, text);
    return pm;
}

PictureButton::PictureButton(int id, const char* window_class, QWidget* parent)
    : QAbstractButton(parent), id_(id), class_(window_class) {
    setObjectName(QString::number(id));
    // A click on the bar leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::set_picture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kLightGrey);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    frame_3d(p, r, !isDown());
    const int shift = isDown() ? 2 : 0;
    // A 32 pixel picture in a 40 pixel button sits at 4, and at 6 while the button is down.
    const QPoint at((width() - picture_.width()) / 2 + shift,
                    (height() - picture_.height()) / 2 + shift);
    p.drawPixmap(at, picture_);
}

DragSource::DragSource(int id, QWidget* parent) : QWidget(parent), id_(id) {
    setObjectName(QString::number(id));
}

// The dragged state is read from the property "pressed"; if it was never set, it converts to false
// and the card is drawn at rest. An id that is neither DragSchedule nor DragTodo is drawn as an
// event.
void DragSource::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kLightGrey);
    // Schedule, ToDo and Event in the colours the views give them by default.
    const QColor colour = id_ == num(BarId::DragSchedule) ? QColor(0, 0, 255)
                          : id_ == num(BarId::DragTodo)   ? QColor(0, 160, 0)
                                                          : QColor(255, 0, 0);
    // Drawn pressed (2 pixels right and down) while it is being dragged.
    const QRect card =
        QRect(7, 5, 21, 22).translated(property("pressed").toBool() ? QPoint(2, 2) : QPoint());
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(card);
    p.fillRect(QRect(card.left() + 1, card.top() + 1, card.width() - 1, 5), colour);
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    const char* letter = id_ == num(BarId::DragSchedule) ? "S"
                         : id_ == num(BarId::DragTodo)   ? "T"
                                                         : "E";
    p.drawText(card.adjusted(0, 6, 0, 0), Qt::AlignCenter, letter);
}

IconBar::IconBar(const LocalMoment& today, bool second_overflow_picture, QWidget* parent)
    : QWidget(parent) {
    setObjectName("TopControlsWnd");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);
    setMouseTracking(true);

    view_picker_ = new PictureButton(num(BarId::ViewPicker), "menuBase", this);
    view_picker_->setGeometry(115, 5, 40, 40);
    // Reacts to pressed and not to clicked, so the menu opens as the mouse button goes down.
    connect(view_picker_, &QAbstractButton::pressed, this, &IconBar::pop_up_views);

    const int kSources[] = {num(BarId::DragSchedule), num(BarId::DragTodo), num(BarId::DragEvent)};
    for (int i = 0; i < 3; ++i) {
        auto* s = new DragSource(kSources[i], this);
        // The three sources lie side by side at x 5, 40 and 75 and end at 110, just left of the
        // view picker at 115.
        s->setGeometry(5 + 35 * i, 8, 35, 32);
        sources_.push_back(s);
    }
    for (const ButtonPlace& b : kButtons) {
        auto* button = new PictureButton(num(b.command), "button", this);
        button->setGeometry(b.x, kButtonY, kButtonSize, kButtonSize);
        const int id = num(b.command);
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            // The callback is looked up at the click, so it can be set or replaced after the bar
            // has been built.
            if (on_command) on_command(id);
        });
        commands_.push_back(button);
    }
    overflow_ = new PictureButton(num(BarId::Overflow), "menuBase", this);
    overflow_->set_picture(draw_picture(num(BarId::Overflow), 0, second_overflow_picture));
    overflow_->hide();
    connect(overflow_, &QAbstractButton::pressed, this, &IconBar::pop_up_hidden);

    for (PictureButton* b : commands_)
        if (b->id() != num(Cmd::CurrentDay)) b->set_picture(draw_picture(b->id()));
    // Has to follow the loop that fills commands_, because it draws on the front button.
    set_today(today);
    set_view_mode(view_mode_);
    // Done last, so that the filter covers all the children created above. A child added later
    // would report no hover help unless it gets the filter too.
    for (QObject* child : children()) child->installEventFilter(this);
}

void IconBar::set_view_mode(int view) {
    view_mode_ = view;
    view_picker_->set_picture(draw_picture(num(BarId::ViewPicker), view));
}

void IconBar::set_today(const LocalMoment& today) {
    commands_.front()->set_picture(today_picture(today, QSize(kButtonSize, kButtonSize)));
}

std::vector<int> IconBar::hidden_commands() const {
    std::vector<int> hidden;
    // isHidden() gives the button's own state; isVisible() would be false for all of them while
    // the bar itself is not shown.
    for (PictureButton* b : commands_)
        if (b->isHidden()) hidden.push_back(b->id());
    return hidden;
}

QString IconBar::hidden_commands_text() const {
    QStringList ids;
    for (int id : hidden_commands()) ids << QString::number(id);
    return ids.join(',');
}

bool IconBar::overflow_shown() const { return !overflow_->isHidden(); }

// The lower left corner, in screen coordinates, of the Utilities button or, when that one is
// hidden, of the overflow button that stands in for it.
QPoint IconBar::utilities_anchor() const {
    const PictureButton* under = overflow_;
    for (const PictureButton* b : commands_)
        if (b->id() == num(Cmd::Utilities) && !b->isHidden()) under = b;
    return under->mapToGlobal(QPoint(0, under->height()));
}

void IconBar::lay_out_overflow() {
    // Scanning from the right among 1514 to 1519: every button whose right edge passes the
    // bar's width is hidden; the overflow button takes the place of the leftmost hidden one.
    PictureButton* first_hidden = nullptr;
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
        PictureButton* b = *it;
        if (b->id() == num(Cmd::CurrentDay)) break;
        // right() is the last pixel inside the button, hence the + 1. In a bar 320 wide, HelpIndex
        // ends at 395 and Utilities at 355, so both are hidden; Print ends at 315 and stops the
        // scan, and the overflow button goes to x 315.
        if (b->geometry().right() + 1 <= width()) break;
        first_hidden = b;
    }
    for (PictureButton* b : commands_) {
        const bool hidden = first_hidden && b->id() != num(Cmd::CurrentDay) &&
                            b->geometry().x() >= first_hidden->geometry().x();
        // A hidden button keeps its geometry, so the same test brings it back when the bar grows
        // wider.
        b->setVisible(!hidden);
    }
    if (first_hidden) {
        overflow_->setGeometry(first_hidden->geometry());
        overflow_->show();
        overflow_->raise();
    } else {
        overflow_->hide();
    }
}

// Qt also delivers a resize event before a widget is first shown, so the first layout comes
// through here as well.
void IconBar::resizeEvent(QResizeEvent*) { lay_out_overflow(); }

void IconBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kLightGrey);
    // One 3-D frame around the three drag sources.
    frame_3d(p, QRect(4, 7, 3 * 35 + 1, 33), false);
}

void IconBar::enterEvent(QEnterEvent*) {
    if (on_hover_help) on_hover_help(num(BarId::IconBar));
}

// Only listens: the event goes on to the child, as the base class does not consume it.
bool IconBar::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Enter && on_hover_help) {
        bool ok = false;
        // The buttons and drag sources carry their number as object name; a child with a name that
        // is no number is passed over.
        const int id = watched->objectName().toInt(&ok);
        if (ok) on_hover_help(id);
    } else if (e->type() == QEvent::Leave && on_hover_help) {
        // Moving from a child back to the bare bar gives the bar no Enter event, since Qt counts
        // the pointer as having stayed inside it. The child's Leave therefore restores the bar's
        // own help.
        on_hover_help(num(BarId::IconBar));
    }
    return QWidget::eventFilter(watched, e);
}

IconMenu IconBar::icon_menu(PictureButton* launcher, const char* name) {
    // Items of 50 x 50 pixels at the button's right edge and top.
    IconMenu menu;
    menu.launcher = launcher;
    menu.position = launcher->mapToGlobal(QPoint(launcher->width(), 0));
    menu.item_width = 50;
    menu.item_height = 50;
    menu.name = name;
    // The callbacks hold this bar's pointer, so the bar has to outlive the menu.
    menu.on_command = [this](int c) {
        if (on_command) on_command(c);
    };
    menu.on_select = [this](int c) {
        if (on_hover_help) on_hover_help(c);
    };
    return menu;
}

// Takes the text from the list the function key dialog offers, so both show the same wording; a
// command missing from that list appears as its number.
QString IconBar::command_text(int command) {
    for (const AssignableCommand& c : assignable_commands())
        if (c.command == command) return QString::fromLatin1(c.text);
    return QString::number(command);
}

void IconBar::pop_up_views() {
    IconMenu menu = icon_menu(view_picker_, "ViewMenu");
    for (int view = 1; view <= 6; ++view) {
        // Relies on the six view commands having consecutive numbers: view 1 gives DayView itself
        // and view 6 gives DayView + 5.
        const int command = num(Cmd::DayView) + view - 1;
        menu.items.push_back(
            {draw_picture(num(BarId::ViewPicker), view), uint16_t(command), command_text(command)});
    }
    IconMenuWnd::show_icon_menu(std::move(menu));
}

void IconBar::pop_up_hidden() {
    IconMenu menu = icon_menu(overflow_, "OverflowMenu");
    for (int id : hidden_commands())
        menu.items.push_back({draw_picture(id), uint16_t(id), command_text(id)});
    // With no button hidden there is nothing to choose from, and no empty menu is opened.
    if (menu.items.empty()) return;
    IconMenuWnd::show_icon_menu(std::move(menu));
}

}  // namespace varnola
