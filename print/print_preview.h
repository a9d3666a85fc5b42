#pragma once
// "Pre&view...": the real pages of the printout before it prints.

#include <QDialog>
#include <QPrinter>

#include "print/print_layouts.h"
#include "print/printer_record.h"

class QPrintPreviewWidget;

namespace varnola {

class PrintPreviewWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int pageCount READ page_count)
  public:
    enum : int { kPages = 434, kPrint = 431, kClose = 2 };
    PrintPreviewWindow(const PrinterRecord& printer, const PrintSettings& settings,
                       const PrintContext& context, QWidget* parent = nullptr);
    int page_count() const;
    // Print was clicked with Control held.
    bool keep_open() const { return keep_open_; }

  private:
    QPrinter printer_{QPrinter::HighResolution};
    const PrinterRecord& record_;
    const PrintSettings& settings_;
    const PrintContext& context_;
    QPrintPreviewWidget* pages_;
    bool keep_open_ = false;
};

}  // namespace varnola
