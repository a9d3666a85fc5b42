#pragma once
// Printer Setup (2004): the printers to choose from and the page of the chosen one; and the
// small page setup dialog of "&Setup..." (paper and orientation).

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "print/printer_record.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace varnola {

// Runs a modal dialog with its help context pushed (the program's run_modal); exec() when
// none is given.
using RunModal = std::function<int(QDialog&, int help_context)>;
int run_print_modal(const RunModal& run, QDialog& d, int help_context);

class PageSetupDialog : public QDialog {
  public:
    enum : int {
        kHelpContext = 2004,  // a part of Printer Setup
        kPaper = 382,
        kPortrait = 383,
        kLandscape = 384,
        kOk = 1,
        kCancel = 2,
    };
    // Offers `record`'s papers; OK's choice is read with page().
    explicit PageSetupDialog(const PrinterRecord& record, QWidget* parent = nullptr);
    QPageLayout page() const;

  private:
    std::vector<QPageSize> papers_;
    QPageLayout page_;
    QComboBox* paper_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
};

class PrinterSetupDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString device READ device_text)
    Q_PROPERTY(QString port READ port_text)
    Q_PROPERTY(QString paper READ paper_text)
    Q_PROPERTY(QString orientation READ orientation_text)
  public:
    enum : int {
        kNumber = 2004,
        kList = 380,
        kOk = 1,
        kSetup = 381,
        kCancel = 2,
        kHelp = 10,
    };
    // `working` is copied in.
    explicit PrinterSetupDialog(const PrinterRecord& working, QWidget* parent = nullptr);

    std::function<void()> on_help;
    RunModal run_modal;
    // The working record: OK's result.
    const PrinterRecord& record() const { return working_; }
    // The entries listed, in the list's order (each line keeps its entry's index as data).
    const std::vector<PrinterEntry>& entries() const { return entries_; }
    // Lists the printers again and selects as on opening.
    void fill();
    // How often the open dialog asks the server whether its queues changed.
    static constexpr int kWatchMs = 1500;

    QString device_text() const { return QString::fromStdString(working_.device); }
    QString port_text() const { return QString::fromStdString(working_.port); }
    QString paper_text() const;
    QString orientation_text() const;

  private:
    // OK (setup false) or Setup (true) on the selected line; false when refused.
    bool take_selected(bool setup);
    // Asks the server for its queues off the window's thread; a change lists them again.
    void watch_queues();
    void queues_now(std::vector<std::string> signatures);
    PrinterRecord working_;
    std::vector<std::string> seen_;
    bool asking_ = false;
    std::vector<PrinterEntry> entries_;
    QListWidget* list_;
    QPushButton* ok_;
};

// The text forms of a record's page for the driver: its paper's key ("Letter", "A4"), and
// "portrait" or "landscape".
QString paper_name(const QPageLayout& page);
QString orientation_name(const QPageLayout& page);

}  // namespace varnola
