/*
 * Shows a small progress window that the program alone opens, writes to and closes while it works.
 * Callers hold it through a QPointer, which turns null when the window is destroyed, so the later
 * calls become no-ops. Closing goes through close_wait_window, the one place that raises the flag
 * closeEvent asks for.
 */
#include "shell/wait_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "shell/dialog_units.h"

namespace varnola {

namespace {
// Sizes are in dialog units and turned into pixels by DialogUnits. The lines are centred across
// the window: 16 + 198 leaves 16 of 230 on the right.
constexpr int kW = 230, kH = 61;
constexpr int kLineX = 16, kLine1Y = 4, kLine2Y = 32, kLineW = 198, kLineH = 24;

QLabel* make_line(QWidget* parent, int id, const QRect& r) {
    QLabel* l = new QLabel(parent);
    l->setObjectName(QString::number(id));
    l->setTextFormat(Qt::PlainText);  // progress texts name files and users
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setGeometry(r);
    return l;
}
}  // namespace

WaitDialog::WaitDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("2063"));
    setWindowTitle(QStringLiteral("Please Wait ..."));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);

    DialogUnits du(font());
    setFixedSize(du.x(kW), du.y(kH));
    line1_ = make_line(this, ctl2063::kLine1, du.rect(kLineX, kLine1Y, kLineW, kLineH));
    line2_ = make_line(this, ctl2063::kLine2, du.rect(kLineX, kLine2Y, kLineW, kLineH));

    // Centred over the owner's top-level window, else on the primary screen; the fixed rectangle
    // serves only when there is no screen.
    QWidget* over = owner ? owner->window() : nullptr;
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect r(QPoint(0, 0), size());
    r.moveCenter(over ? over->frameGeometry().center() : area.center());
    move(r.topLeft());
}

// Swallows the keys, Escape included, which QDialog would otherwise take as a reject.
void WaitDialog::keyPressEvent(QKeyEvent* e) { e->accept(); }

void WaitDialog::closeEvent(QCloseEvent* e) {
    if (closing_)
        e->accept();
    else
        e->ignore();
}

QPointer<WaitDialog> open_wait_window(QWidget* owner) {
    // Widgets need a QApplication; with a plain QCoreApplication or none, the caller gets null and
    // its progress texts go nowhere.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    auto* w = new WaitDialog(owner);
    w->show();
    return w;
}

static void set_line(QLabel* line, const QString& text) {
    line->setText(text);
    line->repaint();  // the caller keeps working without returning to the event loop
}

void set_wait_line1(const QPointer<WaitDialog>& w, const QString& text) {
    if (w) set_line(w->line1(), text);
}

void set_wait_line2(const QPointer<WaitDialog>& w, const QString& text) {
    if (w) set_line(w->line2(), text);
}

QLabel* wait_line2(const QPointer<WaitDialog>& w) { return w ? w->line2() : nullptr; }

void close_wait_window(const QPointer<WaitDialog>& w) {
    if (!w) return;
    // Must be set before close(), or closeEvent would refuse it. A second call, as from the
    // WidgetWaitWindow destructor after an explicit close, finds the pointer null and returns.
    w->closing_ = true;
    w->close();
    delete w.data();  // at once: the window must be gone when the operation returns
}

void WidgetWaitWindow::set_line1(const std::string& text) {
    set_wait_line1(w_, QString::fromStdString(text));
}

void WidgetWaitWindow::set_line2(const std::string& text) {
    set_wait_line2(w_, QString::fromStdString(text));
}

}  // namespace varnola
