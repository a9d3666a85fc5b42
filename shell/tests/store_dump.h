#pragma once
// The records of a calendar's set as `varnola-store dump` prints them, for the end-to-end
// tests that check what the running program stored.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <vector>

#include "platform/tests/child_process.h"

namespace varnola::testing {

// After each record's heading ("tasks record N") and its fields come its bytes, 32 hex pairs
// to a line.
inline std::vector<QByteArray> dump_records(const QString& dir, const QString& set) {
    const ChildRun dumped = run_child(
        {VARNOLA_BUILD_DIR "/tools/varnola-store", "dump", dir.toStdString(), set.toStdString()});
    std::vector<QByteArray> out;
    const QRegularExpression hex_line("^  ([0-9a-f]{2})( [0-9a-f]{2})*$");
    for (const QString& line : QString::fromStdString(dumped.out).split('\n')) {
        if (line.startsWith(set + " record ")) {
            out.emplace_back();
        } else if (!out.empty() && hex_line.match(line).hasMatch()) {
            for (const QString& h : line.split(' ', Qt::SkipEmptyParts))
                out.back().append(char(h.toInt(nullptr, 16)));
        }
    }
    return out;
}

inline uint32_t u32_at(const QByteArray& b, int off) {
    return uint8_t(b[off]) | uint8_t(b[off + 1]) << 8 | uint8_t(b[off + 2]) << 16 |
           uint32_t(uint8_t(b[off + 3])) << 24;
}

// A stored date: day, month, then the year in 16 bits.
inline uint32_t date_word(int day, int month, int year) {
    return uint32_t(day) | uint32_t(month) << 8 | uint32_t(year) << 16;
}

}  // namespace varnola::testing
