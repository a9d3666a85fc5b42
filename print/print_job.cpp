/*
 * Runs a print job from start to end: checks the printer, opens the abort dialog, lets the layout
 * draw into a print target, then finishes that target and turns the result into an outcome and,
 * where needed, a message. PDF records and printer queues take separate branches built on the same
 * helpers. The layout blocks its caller, so a click on Cancel arrives through the event pump
 * hooked into the target; it only asks the target to cancel, and the run then unwinds by itself.
 * Scope objects put back the cursor, the help context and the disabled owner on the way out.
 */
#include "print/print_job.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/meter_wnd.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "print/cups_job.h"

namespace varnola {

// ---- the abort dialog ----

AbortDialog::AbortDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kNumber));
    setWindowTitle(QStringLiteral("Varnola Print"));
    // The job runs in the program's one loop: this dialog must be the only one taking input.
    setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::number(kText));
    label->setAlignment(Qt::AlignCenter);
    meter_ = new MeterWnd(this);
    meter_->setObjectName(QString::number(kMeter));
    meter_->setMinimumSize(240, 24);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(kCancel));
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &AbortDialog::abort_job);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(label);
    lay->addWidget(meter_);
    lay->addWidget(cancel, 0, Qt::AlignHCenter);
    // Focus starts on Cancel, which is also the default button, so both Space and Enter stop the
    // job.
    cancel->setFocus();
}

int AbortDialog::meter_range() const { return meter_->range(); }
int AbortDialog::meter_position() const { return meter_->position(); }

// The first call wins: the flag is set before the callback runs, so a second click, Esc or a close
// request during the unwinding does not cancel the target twice. The dialog stays open;
// OpenAbortDialog hides it when the job is over.
void AbortDialog::abort_job() {
    if (aborted_) return;
    aborted_ = true;
    if (on_abort) on_abort();
}

// The base class is not called, since QDialog::reject would hide the dialog while the layout is
// still running.
void AbortDialog::reject() { abort_job(); }

void AbortDialog::closeEvent(QCloseEvent* e) {
    // Closing the window asks what Cancel asks; the job ends it.
    abort_job();
    e->ignore();
}

// ---- the job ----

QString print_job_text(PrintType type, const std::string& user, const PrinterRecord& printer) {
    // The values go in as they are: a '%' in a name is never read as a format.
    const std::string values[] = {print_type_name(type), user, printer.device, printer.port};
    const std::string format = load_string(795);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // Only the format is scanned, so a user called "A%s" is copied whole and its "%s" takes no
        // value. Up to four "%s" are filled, in the order of the array; a fifth one, a lone '%' at
        // the end or a "%d" stays in the text as written.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < 4) {
            out += values[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return QString::fromStdString(out);
}

// The job and the preview both set their device up here, which keeps paper and resolution the same
// in the two. For a CUPS record the port field holds the queue name.
void set_up_printer(QPrinter& printer, const PrinterRecord& record) {
    if (record.kind == PrinterKind::Cups)
        printer.setPrinterName(QString::fromStdString(record.port));
    printer.setDocName(QStringLiteral("VARNOLA"));
    printer.setCreator(QStringLiteral("Varnola"));
    printer.setResolution(kPrintDpi);
    // Full page puts the origin at the paper's corner instead of the printable area's.
    printer.setFullPage(true);
    printer.setPageSize(record.page.pageSize());
    printer.setPageOrientation(record.page.orientation());
}

namespace {

// Qt stacks override cursors, so each set needs its one restore. The job holds this through a
// unique_ptr to drop it early, before a message box opens.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The abort dialog while it is open, with its help context.
class OpenAbortDialog {
  public:
    // The dialog hangs on the owner's parent where there is one, because disabling a widget
    // disables its children too, and Cancel must stay usable while the owner is off. It is shown,
    // not executed, so control returns at once to start the layout. The environment is kept by
    // reference and must outlive this object.
    OpenAbortDialog(const QString& text, const PrintJobEnv& env)
        : env_(env),
          dialog_(text,
                  env.owner && env.owner->parentWidget() ? env.owner->parentWidget() : env.owner) {
        if (env_.push_help) env_.push_help(AbortDialog::kNumber);
        dialog_.show();
        dialog_.raise();
        dialog_.activateWindow();
    }
    // The help number is popped after hiding, the reverse of the constructor's order.
    ~OpenAbortDialog() {
        dialog_.hide();
        if (env_.pop_help) env_.pop_help();
    }
    AbortDialog& dialog() { return dialog_; }

  private:
    const PrintJobEnv& env_;
    AbortDialog dialog_;
};

// The owner is disabled while the layout runs.
class Disabled {
  public:
    explicit Disabled(QWidget* w) : w_(w) {
        if (w_) w_->setEnabled(false);
    }
    ~Disabled() {
        if (w_) w_->setEnabled(true);
    }

  private:
    QWidget* w_;
};

// The target is captured by reference, so it must exist for as long as the dialog can still report
// a cancel. AllEvents includes user input, without which the Cancel click would wait until the
// layout had ended.
void connect_job(PrintTarget& target, AbortDialog& abort) {
    target.meter = abort.meter();
    target.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    abort.on_abort = [&target] { target.cancel(); };
}

void show_warning(const LayoutResult& r) {
    if (!r.warning.empty())
        message_box(nullptr, r.warning, box_title("Warning"), mb::kOk | mb::kIconExclamation);
}

}  // namespace

PrintJobOutcome run_print_job(const PrinterRecord& printer, const PrintSettings& settings,
                              const PrintContext& context, const QString& pdf_path,
                              const PrintJobEnv& env) {
    std::unique_ptr<WaitCursor> cursor = std::make_unique<WaitCursor>();
    if (!printer_present(printer)) {
        cursor.reset();
        message_box(env.owner, 615, error_title(), mb::kOk | mb::kIconStop);
        return PrintJobOutcome::NotStarted;
    }
    const QString text = print_job_text(settings.type, context.user_name, printer);

    if (printer.kind == PrinterKind::Pdf) {
        PdfPrintTarget job(pdf_path.toStdString(), printer.page.orientation(),
                           printer.page.pageSize());
        std::string why;
        OpenAbortDialog abort(text, env);
        // The abort dialog is already open here, so a failed start also closes it and pops its
        // help number on return.
        if (!job.begin(&why)) {
            cursor.reset();
            message_box(env.owner, 2145, error_title(), mb::kOk | mb::kIconStop);
            return PrintJobOutcome::NotStarted;
        }
        connect_job(job, abort.dialog());
        LayoutResult r;
        {
            // The inner scope enables the owner again before finish and before any message that
            // has it as parent.
            Disabled off(env.owner);
            r = run_print_layout(job, settings, context);
        }
        const PdfPrintTarget::Outcome outcome = job.finish(&why);
        cursor.reset();
        show_warning(r);
        switch (outcome) {
            case PdfPrintTarget::Outcome::Written:
                return PrintJobOutcome::Printed;
            case PdfPrintTarget::Outcome::Cancelled:
                return PrintJobOutcome::Cancelled;
            case PdfPrintTarget::Outcome::Empty:
                // Nothing was written: a layout that ran to its end simply had no pages and counts
                // as printed, while one that broke off counts as failed.
                return r.completed ? PrintJobOutcome::Printed : PrintJobOutcome::Failed;
            case PdfPrintTarget::Outcome::Failed:
                message_box(env.owner,
                            "The printout could not be written to " + pdf_path.toStdString() +
                                ": " + why + "\nAn older file of that name is unchanged.",
                            error_title(), mb::kOk | mb::kIconStop);
                return PrintJobOutcome::Failed;
        }
        return PrintJobOutcome::Failed;
    }

    QPrinter device(QPrinter::HighResolution);
    set_up_printer(device, printer);
    if (!device.isValid()) {
        cursor.reset();
        message_box(env.owner, 615, error_title(), mb::kOk | mb::kIconStop);
        return PrintJobOutcome::NotStarted;
    }
    // The hold is created before begin, while the device has not yet started its document.
    CupsHeldJob held(device, printer.port);
    OpenAbortDialog abort(text, env);
    PrinterPrintTarget job(device);
    if (!job.begin()) {
        cursor.reset();
        message_box(env.owner, 2145, error_title(), mb::kOk | mb::kIconStop);
        return PrintJobOutcome::NotStarted;
    }
    connect_job(job, abort.dialog());
    LayoutResult r;
    {
        Disabled off(env.owner);
        r = run_print_layout(job, settings, context);
    }
    // Read before finish, so the answer reflects the layout's run alone.
    const bool cancelled = job.cancelled() || !r.completed;
    // Finish comes before settle, as the server must have the whole job before it can be released.
    // With no cancel but a failed finish, settle is told to drop the job and the failure message
    // follows.
    const bool ended = job.finish();
    std::string why;
    // The job went to the server held: it prints only now, or is dropped.
    const bool settled = held.settle(cancelled || !ended, &why);
    cursor.reset();
    show_warning(r);
    if (cancelled) return PrintJobOutcome::Cancelled;
    if (!ended || !settled) {
        message_box(env.owner,
                    "The printout could not be sent to " + printer.port +
                        (why.empty() ? std::string(".") : ": " + why),
                    error_title(), mb::kOk | mb::kIconStop);
        return PrintJobOutcome::Failed;
    }
    return PrintJobOutcome::Printed;
}

}  // namespace varnola
