#pragma once
// The Print dialog (2031): the print type, its page's shape and the printout to a PDF file.

#include <QDialog>
#include <QWidget>
#include <functional>

#include "print/print_layouts.h"
#include "print/print_settings.h"

class QListWidget;
class QPushButton;

namespace varnola {

// The current view's first and last date: the shown month, the Monday to Sunday of the
// week, the selected days, the quarter's three months, the year, the chart's days.
PrintDefaultsInput view_print_dates(const ViewState& state);
// The print type the current view starts the dialog with.
PrintType initial_print_type(int view_mode);
// The page's shape inside the square box: a picture of the type's layout in 1000 x 1000.
class PrintPreviewBox : public QWidget {
  public:
    explicit PrintPreviewBox(QWidget* parent = nullptr);
    void set_type(PrintType t);
    void set_page_ratio(double width_by_height);
    // The preview rectangle inside the box.
    QRect preview_rect() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    PrintType type_ = PrintType::Month;
    double ratio_ = 1.0;
};

class PrintDialog : public QDialog {
  public:
    enum : int {
        kNumber = 2031,
        kTypeList = 430,
        kPreview = 433,
        kSetup = 262,
        kOptions = 263,
        kPrint = 431,
        kCancel = 2,
        kHelp = 10,
    };
    PrintDialog(PrintContext context, PrintSettings& settings, QWidget* parent = nullptr);

    std::function<void()> on_help;
    // The page the PDF is printed on.
    QPageSize paper{QPageSize::Letter};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;

    // Prints the selected type to a PDF file asked in a save dialog; keeps the dialog open
    // when `keep_open` (Control held at the click).
    void print(bool keep_open);

  private:
    void select_type(int row);
    QSizeF page_size() const;
    PrintContext context_;
    PrintSettings& settings_;
    QListWidget* types_;
    PrintPreviewBox* preview_;
    QPushButton* print_;
};

}  // namespace varnola
