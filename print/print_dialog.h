#pragma once
// The Print dialog (2031): the print type, its page's shape and the printout to a PDF file.

#include <QDialog>
#include <QWidget>
#include <functional>

#include "print/print_layouts.h"
#include "print/print_settings.h"
#include "print/printer_record.h"
#include "print/printer_setup_dialog.h"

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
    Q_OBJECT
    Q_PROPERTY(QString printType READ type_text)
    Q_PROPERTY(QString startDate READ start_text)
    Q_PROPERTY(QString stopDate READ stop_text)
    Q_PROPERTY(QString formatFlags READ flags_text)
    Q_PROPERTY(QString activityKinds READ kinds_text_key)
    Q_PROPERTY(bool printCalendars READ print_calendars)
    Q_PROPERTY(QString chartStart READ chart_start_text)
    Q_PROPERTY(QString chartStop READ chart_stop_text)
    Q_PROPERTY(bool chartGrid READ chart_grid)
    Q_PROPERTY(int columnsPerPage READ columns_per_page)
    Q_PROPERTY(bool separatePage READ separate_page)
    Q_PROPERTY(QString previewRect READ preview_rect_text)
    Q_PROPERTY(QString printer READ printer_text)
  public:
    enum : int {
        kNumber = 2031,
        kTypeList = 430,
        kPreview = 433,
        kSetup = 262,
        kOptions = 263,
        kPrint = 431,
        kPreviewPages = 432,
        kCancel = 2,
        kHelp = 10,
    };
    // `printer` is the program's current printer: Printer Setup replaces it.
    PrintDialog(PrintContext context, PrintSettings& settings, PrinterRecord& printer,
                QWidget* parent = nullptr);

    std::function<void()> on_help;
    // Runs the nested dialogs with their help context; pushes and pops the abort dialog's.
    RunModal run_modal;
    std::function<void(int)> push_help;
    std::function<void()> pop_help;

    // Prints the selected type on the current printer (a PDF file is asked in a save
    // dialog); keeps the dialog open when `keep_open` (Control held at the click).
    void print(bool keep_open);
    // Printer Setup over a copy of the current printer; OK replaces it.
    void printer_setup();
    // The options dialog of the selected type.
    void options();
    // The pages of the selected type as they will print.
    void preview_pages();

    const PrintSettings& settings() const { return settings_; }

  private:
    void select_type(int row);
    void apply_defaults();
    QSizeF page_size() const;
    QString type_text() const;
    QString start_text() const;
    QString stop_text() const;
    QString flags_text() const;
    QString kinds_text_key() const;
    bool print_calendars() const { return settings_.print_calendars; }
    QString chart_start_text() const;
    QString chart_stop_text() const;
    bool chart_grid() const { return settings_.grid; }
    int columns_per_page() const { return settings_.columns_per_page; }
    bool separate_page() const { return settings_.separate_page_per_day; }
    QString preview_rect_text() const;
    QString printer_text() const;

    PrintContext context_;
    PrintSettings& settings_;
    PrinterRecord& printer_;
    QListWidget* types_;
    PrintPreviewBox* preview_;
    QPushButton* print_;
};

}  // namespace varnola
