/*
 * Turns the result of an iCalendar export or import into plain text and shows it in a fixed-size,
 * read-only window. The constructor gets its text from the static report_text, so the wording can
 * be had without building a dialog.
 */
#include "views/exchange/exchange_report_dialog.h"

#include <QPushButton>
#include <QTextEdit>

#include "controls/look.h"

namespace varnola {

// Puts the summary first, then the error if there is one, then the changed and left-out notes; an
// empty list loses its heading too.
std::string ExchangeReportDialog::report_text(const std::string& summary,
                                              const ExchangeReport& report) {
    std::string text = summary + "\n";
    if (!report.error.empty()) text += report.error + "\n";
    auto list = [&](const char* heading, const std::vector<ExchangeNote>& notes) {
        if (notes.empty()) return;
        text += "\n" + std::string(heading) + " (" + std::to_string(notes.size()) + "):\n";
        // The heading counts every note while the lines stop at kMaxListed: 503 notes give
        // "(503)", 500 lines and "... and 3 more".
        for (size_t i = 0; i < notes.size() && i < kMaxListed; ++i)
            text += "  " + notes[i].what + ": " + notes[i].reason + "\n";
        if (notes.size() > kMaxListed)
            text += "  ... and " + std::to_string(notes.size() - kMaxListed) + " more\n";
    };
    list("Changed", report.changed);
    list("Left out", report.left_out);
    return text;
}

ExchangeReportDialog::ExchangeReportDialog(const QString& caption, const std::string& summary,
                                           const ExchangeReport& report, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::number(kDialog));
    setWindowTitle(caption);
    setFixedSize(520, 320);
    auto* text = new QTextEdit(this);
    text->setObjectName(QString::number(kText));
    text->setGeometry(10, 10, 500, 262);
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    // Set as plain text, so markup characters in a note's text show literally.
    text->setPlainText(QString::fromStdString(report_text(summary, report)));
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QString::number(kOk));
    ok->setGeometry(10, 284, 72, 26);
    ok->setDefault(true);
    auto* h = new QPushButton(QStringLiteral("?"), this);
    h->setObjectName(QString::number(kHelp));
    h->setGeometry(90, 284, 72, 26);
    h->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The callback is looked up at the click, not here, so a caller may set help after
    // construction; unset, the button does nothing.
    connect(h, &QPushButton::clicked, this, [this] {
        if (help) help(kDialog);
    });
    apply_program_look(this);
    ok->setFocus();
}

}  // namespace varnola
