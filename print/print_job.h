#pragma once
// The print job: the abort dialog (2002) with its Meter, and one run of a layout onto the
// current printer, a CUPS queue or a PDF file.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "print/print_layouts.h"
#include "print/printer_record.h"

class QLabel;
class QPrinter;

namespace varnola {

class MeterWnd;

// "Varnola Print": the job's text (390), its Meter (391) and Cancel (2). It takes the input
// of the whole program while the job runs.
class AbortDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int meterRange READ meter_range)
    Q_PROPERTY(int meterPosition READ meter_position)
    Q_PROPERTY(bool aborted READ aborted)
  public:
    enum : int { kNumber = 2002, kText = 390, kMeter = 391, kCancel = 2 };
    explicit AbortDialog(const QString& text, QWidget* parent = nullptr);

    MeterWnd* meter() const { return meter_; }
    bool aborted() const { return aborted_; }
    int meter_range() const;
    int meter_position() const;
    // Told when the user cancels (the button or Esc).
    std::function<void()> on_abort;

  protected:
    void reject() override;  // Esc
    void closeEvent(QCloseEvent* e) override;

  private:
    void abort_job();
    MeterWnd* meter_;
    bool aborted_ = false;
};

// What the job needs of the program besides the layout's context.
struct PrintJobEnv {
    QWidget* owner = nullptr;  // disabled while the job runs (the Print dialog)
    // The help context stack: the abort dialog's number is pushed while it is open.
    std::function<void(int)> push_help;
    std::function<void()> pop_help;
};

enum class PrintJobOutcome { Printed, Cancelled, Failed, NotStarted };

// String 795 for the job: the type name, the user's name, the device and its port.
QString print_job_text(PrintType type, const std::string& user, const PrinterRecord& printer);

// Prints the settings' type on `printer` (a PDF into `pdf_path`): 615 when the printer is
// gone, 2145 when the document cannot start, the abort dialog while the layout runs, our
// message when the output fails. Cancel leaves no file and no job.
PrintJobOutcome run_print_job(const PrinterRecord& printer, const PrintSettings& settings,
                              const PrintContext& context, const QString& pdf_path,
                              const PrintJobEnv& env);

// Sets a printer device up for the record: its queue (none for the PDF entry, which then
// prints nowhere but a preview), paper, orientation, 300 dpi, the document name "VARNOLA".
void set_up_printer(QPrinter& printer, const PrinterRecord& record);

}  // namespace varnola
