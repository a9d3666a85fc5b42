#pragma once
// The current printer: a CUPS queue or the PDF entry, with the page it prints on, and the
// printers the user can choose from.

#include <QPageLayout>
#include <string>
#include <vector>

namespace varnola {

enum class PrinterKind { Pdf, Cups };

// A record made without a printer is the PDF entry's.
struct PrinterRecord {
    std::string device = "PDF";  // what the user knows the printer as: a queue's description
    std::string driver = "PDF";  // "CUPS", or "PDF" for the PDF writer
    std::string port = "FILE:";  // the CUPS queue's name, or "FILE:"
    PrinterKind kind = PrinterKind::Pdf;
    int setup_kind = 0;  // 0: built at start; 1: set up in Printer Setup
    QPageLayout page{QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()};
};

// One printer the user can choose: each CUPS queue, and always the PDF entry last.
struct PrinterEntry {
    std::string description;  // shown before " on "
    std::string port;         // the queue's name, or "FILE:"
    PrinterKind kind = PrinterKind::Pdf;
    bool is_default = false;  // the CUPS default queue
};

PrinterEntry pdf_printer_entry();
// The queues CUPS offers (CUPS_SERVER decides which server), then the PDF entry.
std::vector<PrinterEntry> printer_entries();
// "%s on %s": description and port.
std::string printer_entry_line(const PrinterEntry& e);

// The entry to select: the one whose device and port are the working record's; else the
// default queue's; else the first. -1 for an empty list.
int select_printer_entry(const std::vector<PrinterEntry>& entries, const PrinterRecord* working);

// A record of kind `setup_kind` for the entry, printing on `page` (else the queue's default
// paper, portrait).
PrinterRecord printer_record_for(const PrinterEntry& e, int setup_kind,
                                 const QPageLayout* page = nullptr);

// The record the program starts with: the CUPS default queue, else the PDF entry.
PrinterRecord start_printer_record();

// Whether the record's printer can still be printed on (a CUPS queue may have gone).
bool printer_present(const PrinterRecord& r);

// The papers offered for a printer: the queue's, or the usual ones for the PDF entry.
std::vector<QPageSize> printer_papers(const PrinterRecord& r);

}  // namespace varnola
