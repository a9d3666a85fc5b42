#pragma once
// Connects Print (1516, Ctrl+P, the print tool) and Printer Setup (1546) to the main window:
// the Print dialog over the calendar the views show, and the program's current printer.

#include <QObject>
#include <functional>
#include <string>

#include "print/printer_record.h"

namespace varnola {

class MainWindow;
class ViewContainer;

// The current printer, one while the program runs; "Printer" under the main window, whose
// properties the driver reads.
class PrinterState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString device READ device)
    Q_PROPERTY(QString driver READ driver)
    Q_PROPERTY(QString port READ port)
    Q_PROPERTY(QString paper READ paper)
    Q_PROPERTY(QString orientation READ orientation)
  public:
    explicit PrinterState(QObject* parent);
    PrinterRecord record;
    QString device() const;
    QString driver() const;
    QString port() const;
    QString paper() const;
    QString orientation() const;
};

// REQUIRES: the window and the container outlive the window's command handlers.
void install_print_commands(MainWindow& window, ViewContainer& container,
                            std::function<std::string()> user_name);

}  // namespace varnola
