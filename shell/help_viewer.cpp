#include "shell/help_viewer.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

namespace varnola {
namespace {

QString page_path(int context) { return QStringLiteral(":/help/%1.html").arg(context); }

}  // namespace

HelpViewer::HelpViewer() : QWidget(nullptr, Qt::Window) {
    setObjectName("HelpViewer");
    setWindowTitle("Varnola Help");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("page");
    browser_->setSearchPaths({":/help"});
    browser_->setOpenExternalLinks(false);
    layout->addWidget(browser_);
    resize(520, 420);
}

bool HelpViewer::has_page(int context) { return QFile::exists(page_path(context)); }

void HelpViewer::show_context(int context, QWidget* fallback) {
    context_ = context;
    if (has_page(context)) {
        browser_->setSource(QUrl(QStringLiteral("qrc") + page_path(context)));
    } else {
        browser_->clear();
        browser_->setPlainText(QStringLiteral("No help topic for context %1.").arg(context));
    }
    QWidget* above = QApplication::activeModalWidget();
    if (!above) above = QApplication::activeWindow();
    if (above == this) above = over_;
    if (!above) above = fallback;
    if (above) above = above->window();
    over_ = above;
    show();
    // A window made a transient child of the modal dialog is one the dialog does not block,
    // and the window manager keeps it above that dialog. The viewer has no parent widget, so
    // it outlives every dialog; the link to a dialog that closes is dropped with it.
    if (windowHandle())
        windowHandle()->setTransientParent(above && above->windowHandle() ? above->windowHandle()
                                                                          : nullptr);
    raise();
    activateWindow();
}

QString HelpViewer::above() const {
    const QWindow* parent = windowHandle() ? windowHandle()->transientParent() : nullptr;
    if (!parent) return {};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == parent) return w->objectName();
    return {};
}

bool HelpViewer::event(QEvent* e) {
    if (e->type() == QEvent::WindowBlocked) blocked_ = true;
    if (e->type() == QEvent::WindowUnblocked) blocked_ = false;
    return QWidget::event(e);
}

QStringList HelpViewer::visible_texts() const {
    return {windowTitle(), browser_->document()->toPlainText()};
}

}  // namespace varnola
