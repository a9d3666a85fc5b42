#pragma once
// Reading printed PDFs back with poppler's tools: the document's facts and every word with
// its box, in printer units (300 per inch) from the paper's top-left corner.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace varnola::testing {

inline QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline bool have_tool(const QString& program) {
    QProcess p;
    p.start(program, {QStringLiteral("-v")});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit;
}

// "Title", "Pages", "Page size" ... of pdfinfo.
inline std::map<QString, QString> pdf_info(const QString& path) {
    std::map<QString, QString> out;
    for (const QString& line : run_tool("pdfinfo", {path}).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0) out[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed();
    }
    return out;
}

struct PdfWord {
    QString text;
    double x0, y0, x1, y1;
    double cx() const { return (x0 + x1) / 2; }
};

// Words per page (index 0 = the first page).
inline std::vector<std::vector<PdfWord>> pdf_words(const QString& path) {
    std::vector<std::vector<PdfWord>> pages;
    const QString html = run_tool("pdftotext", {"-bbox", path, "-"});
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    const double k = 300.0 / 72.0;
    for (const QString& page : html.split("<page ").mid(1)) {
        pages.emplace_back();
        auto it = word.globalMatch(page);
        while (it.hasNext()) {
            const auto m = it.next();
            // Ligatures ("ff") read back as their letters.
            QString t = m.captured(5).normalized(QString::NormalizationForm_KC);
            t.replace("&amp;", "&")
                .replace("&lt;", "<")
                .replace("&gt;", ">")
                .replace("&quot;", "\"");
            pages.back().push_back({t, m.captured(1).toDouble() * k, m.captured(2).toDouble() * k,
                                    m.captured(3).toDouble() * k, m.captured(4).toDouble() * k});
        }
    }
    return pages;
}

}  // namespace varnola::testing
