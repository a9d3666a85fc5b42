/*
 * Turns the print queues known to Qt, plus a built-in PDF entry, into entries to choose from and
 * records to print with. An entry from printer_entries() becomes a PrinterRecord through
 * printer_record_for(). From then on the record's port, which holds the queue's name, is the key
 * by which printer_present() and printer_papers() ask for the queue again, so they see its present
 * state.
 */
#include "print/printer_record.h"

#include <QPrinterInfo>

namespace varnola {

PrinterEntry pdf_printer_entry() {
    PrinterEntry e;
    e.description = "PDF";
    e.port = "FILE:";
    e.kind = PrinterKind::Pdf;
    return e;
}

std::vector<PrinterEntry> printer_entries() {
    std::vector<PrinterEntry> out;
    const QString default_name = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        PrinterEntry e;
        e.port = info.printerName().toStdString();
        // A queue without a description is shown by its name, so the text before " on " does not
        // go missing.
        e.description = info.description().isEmpty() ? e.port : info.description().toStdString();
        e.kind = PrinterKind::Cups;
        e.is_default = info.printerName() == default_name;
        out.push_back(std::move(e));
    }
    out.push_back(pdf_printer_entry());
    return out;
}

std::string printer_entry_line(const PrinterEntry& e) { return e.description + " on " + e.port; }

int select_printer_entry(const std::vector<PrinterEntry>& entries, const PrinterRecord* working) {
    if (entries.empty()) return -1;
    // Both texts must match, as two queues may share a description.
    if (working)
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].description == working->device && entries[i].port == working->port)
                return int(i);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].is_default) return int(i);
    return 0;
}

PrinterRecord printer_record_for(const PrinterEntry& e, int setup_kind, const QPageLayout* page) {
    PrinterRecord r;
    r.device = e.description;
    r.port = e.port;
    r.kind = e.kind;
    r.driver = e.kind == PrinterKind::Cups ? "CUPS" : "PDF";
    r.setup_kind = setup_kind;
    if (page) {
        r.page = *page;
    } else if (e.kind == PrinterKind::Cups) {
        // Only a queue has a paper of its own to ask for. When it reports none, and for the PDF
        // entry, the record keeps its Letter portrait page.
        const QPageSize paper =
            QPrinterInfo::printerInfo(QString::fromStdString(e.port)).defaultPageSize();
        if (paper.isValid()) r.page.setPageSize(paper);
    }
    r.page.setMargins(QMarginsF());
    return r;
}

PrinterRecord start_printer_record() {
    const std::vector<PrinterEntry> entries = printer_entries();
    for (const PrinterEntry& e : entries)
        if (e.is_default) return printer_record_for(e, 0);
    return printer_record_for(pdf_printer_entry(), 0);
}

bool printer_present(const PrinterRecord& r) {
    if (r.kind == PrinterKind::Pdf) return true;
    return !QPrinterInfo::printerInfo(QString::fromStdString(r.port)).isNull();
}

std::vector<QPageSize> printer_papers(const PrinterRecord& r) {
    std::vector<QPageSize> out;
    if (r.kind == PrinterKind::Cups) {
        for (const QPageSize& s :
             QPrinterInfo::printerInfo(QString::fromStdString(r.port)).supportedPageSizes())
            out.push_back(s);
    }
    // Reached for the PDF entry, but also for a queue that is gone or reports no papers, so the
    // list is not left empty.
    if (out.empty())
        for (QPageSize::PageSizeId id :
             {QPageSize::Letter, QPageSize::Legal, QPageSize::A4, QPageSize::A3, QPageSize::A5,
              QPageSize::Executive, QPageSize::Tabloid, QPageSize::B5})
            out.emplace_back(id);
    // The record's own paper is always offered.
    bool has = false;
    // Compared by equivalence, so the same paper under another name is not listed twice.
    for (const QPageSize& s : out) has = has || s.isEquivalentTo(r.page.pageSize());
    if (!has) out.insert(out.begin(), r.page.pageSize());
    return out;
}

}  // namespace varnola
