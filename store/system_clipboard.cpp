/*
 * Moves an encoded Activity block between a byte vector and the desktop clipboard. Each function
 * first makes sure the running application is a QGuiApplication, because Qt's clipboard exists
 * only with one.
 */
#include "store/system_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace varnola {

bool put_activity_block(const std::vector<uint8_t>& block) {
    if (block.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    auto* data = new QMimeData;
    data->setData(kActivityMimeType, QByteArray(reinterpret_cast<const char*>(block.data()),
                                                static_cast<qsizetype>(block.size())));
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
    return true;
}

bool clipboard_has_activity() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(kActivityMimeType);
}

std::optional<std::vector<uint8_t>> take_activity_block() {
    // This check covers a missing application, null MIME data and an absent format, so the
    // mimeData() pointer is used below without a test of its own.
    if (!clipboard_has_activity()) return std::nullopt;
    QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(kActivityMimeType);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace varnola
