/*
 * Shows a Prompt as a modal box and returns the answer of the button that ended it.
 * WidgetPrompter::show picks an owner and calls run_message_box, whose MessageBoxDialog first
 * places its controls from dialog units, then fits itself to the text, then centres the final
 * size. Measuring and painting share lay_out and the wrap width kept by MessageText::fit.
 */
#include "shell/message_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <cmath>
#include <functional>

#include "platform/messages.h"
#include "shell/dialog_units.h"
#include "shell/wait_window.h"

namespace varnola {

namespace {

const QColor kLightGrey(192, 192, 192);

// Dialog 2048 in dialog units. The box's own height is not fixed by its controls; it starts
// a margin below the buttons and shrinks or grows with the text.
constexpr int kTextX = 55, kTextY = 14, kTextW = 153, kTextH = 67;
constexpr int kIconX = 19, kIconY = 14;
constexpr int kButtonY = 98, kButtonW = 40, kButtonH = 14;
constexpr int kButtonX[3] = {60, 105, 150};
constexpr int kBoxW = 216, kBoxH = 119;
constexpr int kIconSize = 32;

// Lays text out paragraph by paragraph within width and hands each laid-out paragraph to
// visit with its top; returns the size taken. A word longer than the width is broken, so
// the text never runs past the field (a long path in a message would otherwise be cut).
QSize lay_out(const QFont& font, const QString& text, int width,
              const std::function<void(QTextLayout&, qreal)>& visit) {
    QFontMetricsF fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(8 * fm.averageCharWidth());
    QString plain = text;
    // With "\r" gone, "\r\n" counts as one break. Empty text still gives one empty paragraph, so
    // the height is never less than one line.
    plain.remove(QLatin1Char('\r'));
    const QStringList paragraphs = plain.split(QLatin1Char('\n'));
    qreal y = 0, w = 0;
    for (const QString& par : paragraphs) {
        QTextLayout layout(par, font);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal top = y;
        qreal py = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, py));
            py += fm.height();
            w = std::max(w, line.naturalTextWidth());
        }
        layout.endLayout();
        if (py == 0) py = fm.height();  // an empty paragraph still takes a line
        // Measuring passes no visitor; painting draws here, while the layout still exists.
        if (visit) visit(layout, top);
        y += py;
    }
    // Rounded up, so a fraction of a pixel is not cut from the last glyph or line.
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(y)));
}

// Background and text colours are set together: a desktop theme with light text would be hard to
// read on the fixed grey.
QPalette light_grey_palette(QPalette p) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
        p.setColor(role, kLightGrey);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, Qt::black);
    return p;
}

QStyle::StandardPixmap icon_for(uint32_t icon) {
    switch (icon) {
        case mb::kIconStop:
            return QStyle::SP_MessageBoxCritical;
        case mb::kIconQuestion:
            return QStyle::SP_MessageBoxQuestion;
        case mb::kIconExclamation:
            return QStyle::SP_MessageBoxWarning;
        case mb::kIconInformation:
            return QStyle::SP_MessageBoxInformation;
        default:
            // Serves as the "no icon" mark; the constructor hides the icon label when it gets this
            // value.
            return QStyle::SP_CustomBase;  // none
    }
}

}  // namespace

QSize measure_message(const QFont& font, const QString& text, int width) {
    return lay_out(font, text, width, nullptr);
}

MessageText::MessageText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {}

QSize MessageText::fit(int wrap_width) {
    // Kept because fit_to_text later gives the widget another width, and wrapping to that one
    // could break lines differently from the measured size.
    wrap_width_ = wrap_width;
    return measure_message(font(), text_, wrap_width);
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Before the first fit there is no wrap width, so the widget's own width stands in.
    lay_out(font(), text_, wrap_width_ > 0 ? wrap_width_ : width(),
            [&](QTextLayout& layout, qreal top) { layout.draw(&painter, QPointF(0, top)); });
}

MessageBoxDialog::MessageBoxDialog(QWidget* owner, const Prompt& prompt)
    : QDialog(owner), yes_no_(prompt.yes_no()) {
    setObjectName(QStringLiteral("2048"));
    setWindowTitle(QString::fromStdString(prompt.title));
    setPalette(light_grey_palette(palette()));
    setAutoFillBackground(true);

    DialogUnits du(font());
    // fit_to_text takes this height and the text field set below as its starting point, so both
    // must be in place before it runs.
    resize(du.x(kBoxW), du.y(kBoxH));

    text_ = new MessageText(QString::fromStdString(prompt.text), this);
    text_->setObjectName(QString::number(ctl2048::kText));
    text_->setGeometry(du.rect(kTextX, kTextY, kTextW, kTextH));

    icon_ = new QLabel(this);
    icon_->setObjectName(QString::number(ctl2048::kIcon));
    icon_->setGeometry(du.x(kIconX), du.y(kIconY), kIconSize, kIconSize);
    QStyle::StandardPixmap sp = icon_for(prompt.icon());
    if (sp != QStyle::SP_CustomBase)
        icon_->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(kIconSize, kIconSize));
    else
        icon_->hide();

    const QString texts[3] = {yes_no_ ? QStringLiteral("&Yes") : QStringLiteral("&Ok"),
                              yes_no_ ? QStringLiteral("&No") : QString(), QString()};
    // All three buttons are made, and those without a caption hidden, so fit_to_text can move the
    // whole array without null checks.
    for (int i = 0; i < 3; ++i) {
        QPushButton* b = new QPushButton(texts[i], this);
        b->setObjectName(QString::number(ctl2048::kFirstButton + i));
        b->setGeometry(du.rect(kButtonX[i], kButtonY, kButtonW, kButtonH));
        b->setAutoDefault(true);
        buttons_[i] = b;
        if (texts[i].isEmpty()) b->hide();
    }
    // The first button gives kAnswerYes under either caption, "&Ok" or "&Yes".
    connect(buttons_[0], &QPushButton::clicked, this, [this] { done(mb::kAnswerYes); });
    connect(buttons_[1], &QPushButton::clicked, this, [this] { done(mb::kAnswerNo); });
    buttons_[0]->setDefault(true);
    buttons_[0]->setFocus();

    fit_to_text();
    centre_over_owner(owner);
}

// Shifts everything below the text by the difference between the field's planned height and the
// measured one. With a field of 134 pixels and text of 32, s is 102: a box of 238 becomes 136 and
// buttons at 196 go to 94, keeping their bottom margin. Text taller than the field makes s
// negative, and the box grows.
void MessageBoxDialog::fit_to_text() {
    const QRect field = text_->geometry();
    const QSize m = text_->fit(field.width());
    const int w = m.width(), h = m.height();
    // A fifth is added to the measured width as slack: 200 becomes 240. The line breaks stay those
    // of the field's width.
    text_->setGeometry(field.x(), field.y(), w + w / 5, h);
    const int s = field.height() - h;

    // QRect::right() is x + width - 1, so the 1 gives the true edge and the 10 is the right
    // margin.
    int box_w = text_->geometry().right() + 1 + 10;
    // Two buttons side by side must still fit in a box made narrow by a short text.
    const int bw = buttons_[0]->width();
    const int needed = yes_no_ ? 2 * bw + 10 + 2 * 10 : bw + 2 * 10;
    box_w = std::max(box_w, needed);
    const int box_h = height() - s;
    setFixedSize(box_w, box_h);

    for (QPushButton* b : buttons_) b->move(b->x(), b->y() - s);
    // The pair sits 10 pixels apart around the middle. At the least width with 80-pixel buttons,
    // 190, they start at 10 and 100 and leave 10 at each side.
    if (yes_no_) {
        buttons_[0]->move(box_w / 2 - bw - 5, buttons_[0]->y());
        buttons_[1]->move(box_w / 2 + 5, buttons_[1]->y());
    } else {
        buttons_[0]->move(box_w / 2 - bw / 2, buttons_[0]->y());
    }
}

// Uses size(), so it must follow fit_to_text. Without an owner the box is centred on the primary
// screen's available area.
void MessageBoxDialog::centre_over_owner(QWidget* owner) {
    QWidget* over = owner ? owner->window() : nullptr;
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint centre = over ? over->frameGeometry().center() : area.center();
    QRect r(QPoint(0, 0), size());
    r.moveCenter(centre);
    // Left and top are corrected last so that they win when the box is larger than the screen:
    // 1200 wide on 0..1023, it is first moved to -176, then back to 0.
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    move(r.topLeft());
}

// QDialog's own reject would end with 0, which callers would read as kAnswerNone rather than as a
// button's answer.
void MessageBoxDialog::reject() { done(yes_no_ ? mb::kAnswerNo : mb::kAnswerOk); }

void MessageBoxDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        // F1 leaves the box open; without a main window the key is swallowed.
        if (QObject* main = main_window_object()) post_message(main, msg::kHelp);
        return;
    }
    QDialog::keyPressEvent(e);
}

int run_message_box(QWidget* owner, const Prompt& prompt) {
    MessageBoxDialog box(owner, prompt);
    return box.exec();
}

namespace {

// A null result is allowed and gives a box without owner. That happens when p.owner is null or no
// widget, when no window of the program is active, or when the active one has no parent.
QWidget* owner_widget(const Prompt& p) {
    switch (p.owner_kind) {
        case PromptOwner::Given:
        case PromptOwner::MainWindow:
            return qobject_cast<QWidget*>(p.owner);
        case PromptOwner::Focus:
            return QApplication::activeWindow();
        case PromptOwner::FocusParent: {
            QWidget* focus = QApplication::activeWindow();
            return focus ? focus->parentWidget() : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

int WidgetPrompter::show(const Prompt& prompt) {
    // The cast also fails for a plain QCoreApplication, under which no widget may be created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return mb::kAnswerNone;
    // Must come before the box, since exec() does not return until it is answered.
    if (prompt.beep) QApplication::beep();
    return run_message_box(owner_widget(prompt), prompt);
}

std::unique_ptr<WaitWindow> WidgetPrompter::open_wait_window(QObject* owner) {
    // The caller owns the wait window; an owner that is not a widget is passed on as null.
    return std::make_unique<WidgetWaitWindow>(qobject_cast<QWidget*>(owner));
}

}  // namespace varnola
