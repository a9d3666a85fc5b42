#include "shell/help_viewer.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace varnola {
namespace {

QString page_path(int context) { return QStringLiteral(":/help/%1.html").arg(context); }

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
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

void HelpViewer::show_context(int context) {
    context_ = context;
    if (has_page(context)) {
        browser_->setSource(QUrl(QStringLiteral("qrc") + page_path(context)));
    } else {
        browser_->clear();
        browser_->setPlainText(QStringLiteral("No help topic for context %1.").arg(context));
    }
    show();
    raise();
    activateWindow();
}

QStringList HelpViewer::visible_texts() const {
    return {windowTitle(), browser_->document()->toPlainText()};
}

}  // namespace varnola
