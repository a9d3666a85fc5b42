/*
 * Moves raw bytes between files and the clipboard for scripts. Both functions report failure as a
 * text and stop at the first file or folder they cannot open or make.
 */
#include "shell/driver_clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

namespace varnola {

QString set_clipboard_from_file(const QString& mime, const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(file);
    auto* data = new QMimeData;
    data->setData(mime, f.readAll());
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return {};
}

QString dump_clipboard(const QString& dir) {
    if (!QDir().mkpath(dir)) return QStringLiteral("cannot make %1").arg(dir);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Opened before the null check, so a clipboard without data still leaves an empty formats.txt.
    QFile list(dir + "/formats.txt");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write %1").arg(list.fileName());
    if (!data) return {};
    int n = 0;
    for (const QString& format : data->formats()) {
        QFile out(dir + QStringLiteral("/%1.bin").arg(n));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write %1").arg(out.fileName());
        out.write(data->data(format));
        list.write(QStringLiteral("%1 %2\n").arg(n).arg(format).toUtf8());
        ++n;
    }
    return {};
}

}  // namespace varnola
