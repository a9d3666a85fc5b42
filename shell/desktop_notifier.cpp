/*
 * Shows one desktop notification at a time over D-Bus and reports a click on it through on_open.
 * notify() first asks the server for its capabilities, and the answer decides whether send()
 * escapes the body before the real call goes out. As both steps are asynchronous, pending_ holds
 * the number of the request under way, by which late answers are recognised. A close() during that
 * time only sets a flag, which the answer handlers act upon.
 */
#include "shell/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace varnola {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

QString escape_notification_markup(const QString& text) {
    QString out;
    // Only a lower bound, as each escaped character grows to four or five. The single pass reads
    // the source text, so the ampersands it adds are not escaped again.
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!connected_) {
        // The signals are connected once, on the first notify() that finds a bus. Connecting again
        // each time would run the slots several times for one signal.
        connected_ = true;
        bus.connect(kService, kPath, kInterface, "ActionInvoked", this,
                    SLOT(action_invoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, "NotificationClosed", this,
                    SLOT(notification_closed(uint, uint)));
    }
    // A new notification cancels a close() that was still waiting for the previous one.
    close_pending_ = false;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    const quint64 call = ++calls_;
    // The newest request wins. If calls 1 and 2 follow each other quickly, the answer to 1 finds
    // pending_ at 2 and sends nothing.
    pending_ = call;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, summary, body, call] {
                watcher->deleteLater();
                // A later notify or a close overtook this one.
                if (pending_ != call) return;
                QDBusPendingReply<QStringList> reply = *watcher;
                if (reply.isError() || close_pending_) {
                    // No server, or the dialog closed before anything was shown.
                    pending_ = 0;
                    close_pending_ = false;
                    return;
                }
                send(summary, body, reply.value().contains("body-markup"));
            });
}

void DesktopNotifier::send(const QString& summary, const QString& body, bool markup) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue(uchar(2)));
    hints.insert("desktop-entry", QStringLiteral("varnola-varnola"));
    // The D-Bus signature follows from the C++ types, hence the casts. An id_ of 0 asks for a new
    // notification, any other number replaces that one, and the final -1 leaves the display time
    // to the server.
    m << QStringLiteral("Varnola") << uint(id_) << QString() << summary
      << (markup ? escape_notification_markup(body) : body) << QStringList{"default", "Open"}
      << hints << int(-1);
    // Sending keeps the request's number, so a newer notify() in the meantime is not cleared by
    // this answer.
    const quint64 call = pending_;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, call] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (pending_ == call) pending_ = 0;
        if (reply.isError()) return;
        id_ = reply.value();
        if (close_pending_) close();
    });
}

void DesktopNotifier::close() {
    if (pending_ != 0) {
        // Its number is not known yet: withdraw it once the answer comes.
        close_pending_ = true;
        return;
    }
    close_pending_ = false;
    if (id_ == 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage m =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    m << uint(id_);
    // Forgotten at once, so a second close() does nothing and the server's closing signal no
    // longer matches.
    id_ = 0;
    bus.asyncCall(m);
}

void DesktopNotifier::action_invoked(uint id, const QString& action) {
    // The server may signal about other programs' notifications too, so the number is compared.
    // Zero means none is shown here.
    if (id != id_ || id == 0) return;
    if ((action == "default" || action == "Open") && on_open) on_open();
}

void DesktopNotifier::notification_closed(uint id, uint) {
    if (id == id_) id_ = 0;
}

}  // namespace varnola
