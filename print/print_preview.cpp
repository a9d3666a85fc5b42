/*
 * Shows the pages by running the job's own layout onto the preview widget's device, so they follow
 * the same drawing code as the printout. The widget asks for a repaint, the handler wraps the
 * device in a print target and the layout fills it. Print and Close only end the dialog.
 */
#include "print/print_preview.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "print/print_job.h"

namespace varnola {

PrintPreviewWindow::PrintPreviewWindow(const PrinterRecord& printer, const PrintSettings& settings,
                                       const PrintContext& context, QWidget* parent)
    : QDialog(parent), record_(printer), settings_(settings), context_(context) {
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview - %1").arg(print_type_name(settings.type)));
    // The printer is set up before the widget is built on it, so the first painting already has
    // the right paper and resolution.
    set_up_printer(printer_, record_);
    pages_ = new QPrintPreviewWidget(&printer_, this);
    pages_->setObjectName(QString::number(kPages));
    connect(pages_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* device) {
        // The same layout as the job; the PDF entry keeps its fixed printable offset.
        std::optional<QPoint> offset;
        if (record_.kind == PrinterKind::Pdf)
            offset = QPoint(PdfPrintTarget::kPrintableOffset, PdfPrintTarget::kPrintableOffset);
        PrinterPrintTarget target(*device, offset);
        // When the document cannot start, the handler draws nothing and shows no message.
        if (!target.begin()) return;
        run_print_layout(target, settings_, context_);
        target.finish();
    });
    auto* print = new QPushButton(QStringLiteral("&Print"), this);
    print->setObjectName(QString::number(kPrint));
    print->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QString::number(kClose));
    connect(print, &QPushButton::clicked, this, [this] {
        // The Control key is read at the click, before accept closes the dialog; other modifiers
        // held with it do not matter.
        keep_open_ = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(pages_, 1);
    lay->addLayout(buttons);
    resize(700, 800);
    pages_->fitInView();
}

int PrintPreviewWindow::page_count() const { return pages_->pageCount(); }

}  // namespace varnola
