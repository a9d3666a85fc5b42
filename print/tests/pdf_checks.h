#pragma once
// Reading a printout's words back by position: the page body's edges, the words inside a
// rectangle in reading order, and per layout the texts of its day boxes, month cells, panels
// and columns. Shared by the layouts' own tests and the end-to-end ones through the program.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "print/tests/pdf_tools.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace varnola::testing {

// Where the page body lies on a PDF page of that width (printer units): the page frame's
// origin (75 + 40) and right edge (width - 230), less a border of about 22.
inline double body_left() { return 137; }
inline double body_right(double page_width) { return page_width - 252; }
inline double body_middle(double page_width) { return (body_left() + body_right(page_width)) / 2; }

// A copy of a printout beside the tests' screenshots, to be looked at.
inline void keep_print_artifact(const QString& path, const QString& name) {
    QByteArray dir = qgetenv("VARNOLA_ARTIFACTS");
    if (dir.isEmpty()) dir = QByteArray(VARNOLA_BUILD_DIR) + "/artifacts";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString to = QString::fromLocal8Bit(dir) + "/" + name;
    QFile::remove(to);
    QFile::copy(path, to);
}

inline QString joined(const std::vector<PdfWord>& words) {
    QString t;
    for (const PdfWord& w : words) t += (t.isEmpty() ? "" : " ") + w.text;
    return t;
}

// The words inside a rectangle of the page (printer units), line by line from the top and
// left to right within a line.
inline std::vector<PdfWord> words_within(const std::vector<PdfWord>& words, double x0, double y0,
                                         double x1, double y1) {
    std::vector<PdfWord> in;
    for (const PdfWord& w : words)
        if (w.cx() >= x0 && w.cx() < x1 && (w.y0 + w.y1) / 2 >= y0 && (w.y0 + w.y1) / 2 < y1)
            in.push_back(w);
    auto cy = [](const PdfWord& w) { return (w.y0 + w.y1) / 2; };
    std::stable_sort(in.begin(), in.end(),
                     [&](const PdfWord& a, const PdfWord& b) { return cy(a) < cy(b); });
    // Words whose middles lie within half a word's height share a line.
    size_t line = 0;
    for (size_t i = 1; i <= in.size(); ++i)
        if (i == in.size() || cy(in[i]) - cy(in[line]) > (in[line].y1 - in[line].y0) / 2) {
            std::stable_sort(in.begin() + long(line), in.begin() + long(i),
                             [](const PdfWord& a, const PdfWord& b) { return a.x0 < b.x0; });
            line = i;
        }
    return in;
}
inline QString words_in(const std::vector<PdfWord>& words, double x0, double y0, double x1,
                        double y1) {
    return joined(words_within(words, x0, y0, x1, y1));
}

inline const PdfWord* find_word(const std::vector<PdfWord>& words, const QString& text,
                                int nth = 0) {
    for (const PdfWord& w : words)
        if (w.text == text && nth-- == 0) return &w;
    return nullptr;
}

// The top of the time stamp line ("Printed on ..."), else far below the page.
inline double stamp_top(const std::vector<PdfWord>& words) {
    for (const PdfWord& w : words)
        if (w.text == "Printed") return w.y0;
    return 1e9;
}

// ---- Week ----

// The entries of each day box by its heading ("Monday, May 3,1993"): the words under the
// heading, down to the next heading of the same column.
inline std::map<std::string, std::string> week_day_boxes(const std::vector<PdfWord>& words,
                                                         double page_width) {
    static const QStringList days = {"Monday,", "Tuesday,",  "Wednesday,", "Thursday,",
                                     "Friday,", "Saturday,", "Sunday,"};
    struct Heading {
        std::string text;
        bool right;
        double y0, y1;
    };
    const double mid = body_middle(page_width);
    std::vector<Heading> headings;
    for (const PdfWord& w : words)
        if (days.contains(w.text)) {
            const bool right = w.cx() > mid;
            const double x0 = right ? mid : 0, x1 = right ? page_width : mid;
            headings.push_back(
                {words_in(words, x0, w.y0 - 2, x1, w.y1 + 2).toStdString(), right, w.y0, w.y1});
        }
    const double stamp = stamp_top(words);
    std::map<std::string, std::string> out;
    for (const Heading& h : headings) {
        double below = stamp;
        for (const Heading& o : headings)
            if (o.right == h.right && o.y0 > h.y1) below = std::min(below, o.y0 - 2);
        const double x0 = h.right ? mid : 0, x1 = h.right ? page_width : mid;
        out[h.text] = words_in(words, x0, h.y1 + 2, x1, below).toStdString();
    }
    return out;
}

// The Week header's words: 0 the left calendar, 1 between the calendars, 2 the right calendar.
inline QString week_header_text(const std::vector<PdfWord>& words, double page_width,
                                int part = 1) {
    const PdfWord* monday = find_word(words, "Monday,");
    if (!monday) return {};
    // The calendars are squares as high as the header.
    const double h = monday->y0 - body_left();
    const double edges[] = {0, body_left() + h, body_right(page_width) - h, page_width};
    return words_in(words, edges[part], 0, edges[part + 1], monday->y0 - 2);
}

// ---- Month ----

// A Month page's cell texts by day number, words in reading order, day numbers left out: a
// word belongs to the nearest day number above it in its weekday caption's column.
inline std::map<int, QString> month_cell_texts(const std::vector<PdfWord>& words) {
    static const QStringList days = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
    std::map<QString, double> centre;
    double captions_bottom = 0;
    const double stamp = stamp_top(words) - 2;
    for (const PdfWord& w : words)
        if (days.contains(w.text)) {
            centre[w.text] = w.cx();
            captions_bottom = std::max(captions_bottom, w.y1);
        }
    if (centre.size() != 7) return {};
    const double first = centre["Sunday"], width = (centre["Saturday"] - first) / 6;
    auto column = [&](double x) {
        return std::clamp(int(std::floor((x - first) / width + 0.5)), 0, 6);
    };
    struct Number {
        int day;
        int column;
        double y;
    };
    std::vector<Number> numbers;
    bool is_number = false;
    for (const PdfWord& w : words) {
        const int n = w.text.toInt(&is_number);
        if (is_number && w.y0 > captions_bottom && w.y0 < stamp && n >= 1 && n <= 31)
            numbers.push_back({n, column(w.cx()), w.y0});
    }
    std::map<int, QString> out;
    for (const PdfWord& w : words) {
        w.text.toInt(&is_number);
        if (is_number || w.y0 <= captions_bottom || w.y0 >= stamp) continue;
        const Number* cell = nullptr;
        for (const Number& n : numbers)
            if (n.column == column(w.x0 + 1) && n.y <= w.y0 && (!cell || n.y > cell->y)) cell = &n;
        if (!cell) continue;
        QString& t = out[cell->day];
        t += (t.isEmpty() ? "" : " ") + w.text;
    }
    return out;
}

// ---- Year ----

// Dark pixels of a ring around a word's box, inside its day cell: the marks are drawn there.
inline int ring_ink(const QImage& page, const PdfWord& number, int grow) {
    const QRect inner(QPoint(int(number.x0) - 2, int(number.y0) - 2),
                      QPoint(int(number.x1) + 2, int(number.y1) + 2));
    const QRect outer = inner.adjusted(-grow, -grow / 2, grow, grow / 2);
    int ink = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!inner.contains(x, y) && page.valid(x, y) && qGray(page.pixel(x, y)) < 128) ++ink;
    return ink;
}

// The day numbers 1 … n of the month whose title word is `title`, in a grid of `columns` month
// cells across the body: the first word reading each number below the title in its cell.
inline std::map<int, PdfWord> year_month_days(const std::vector<PdfWord>& words,
                                              const PdfWord& title, double page_width,
                                              int columns) {
    const double cell_w = (body_right(page_width) - body_left()) / columns;
    const int column = std::clamp(int((title.cx() - body_left()) / cell_w), 0, columns - 1);
    const double x0 = body_left() + column * cell_w;
    std::map<int, PdfWord> days;
    for (const PdfWord& w : words) {
        bool ok = false;
        const int n = w.text.toInt(&ok);
        if (ok && w.cx() > x0 && w.cx() < x0 + cell_w && w.y0 > title.y1 && w.y0 < title.y1 + 700 &&
            n >= 1 && n <= 31 && !days.count(n))
            days[n] = w;
    }
    return days;
}

// ---- TriFold ----

// The TriFold panels' words above the time stamp: 0 left, 1 middle, 2 right.
inline QString trifold_panel(const std::vector<PdfWord>& words, double page_width, int i) {
    // Side panels 93 % of a third wide, the middle one between them.
    const double a = (body_right(page_width) - body_left()) / 3, c = a - a * 14 / 200;
    const double edges[] = {0, body_left() + c, body_right(page_width) - c, page_width};
    return words_in(words, edges[i], 0, edges[i + 1], stamp_top(words) - 2);
}

// ---- Multiple Resource ----

// The words of each column by the first word of its name, below the name, for columns of
// equal width across the body.
inline std::map<std::string, QString> resource_columns(const std::vector<PdfWord>& w,
                                                       const std::vector<QString>& first_words,
                                                       double page_width) {
    std::map<std::string, QString> out;
    const double stamp = stamp_top(w) - 2;
    const double column = (body_right(page_width) - body_left()) / double(first_words.size());
    for (size_t i = 0; i < first_words.size(); ++i) {
        const PdfWord* name = find_word(w, first_words[i]);
        if (!name) continue;
        const double x0 = body_left() + double(i) * column;
        out[first_words[i].toStdString()] = words_in(w, x0, name->y1 + 10, x0 + column, stamp);
    }
    return out;
}

}  // namespace varnola::testing
