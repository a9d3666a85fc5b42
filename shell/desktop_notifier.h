#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus. Every call
// is asynchronous; with no bus, or no notification server on it, nothing happens.

#include <QObject>
#include <QString>
#include <functional>

namespace varnola {

class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Shows one notification (replacing the one shown before): the body is plain text and
    // is escaped only when the server says it reads markup ("body-markup"). Its "Open"
    // action (and a click on it, "default") calls on_open.
    void notify(const QString& summary, const QString& body);
    // Withdraws the notification shown, also when its Notify answer is still on its way.
    void close();
    std::function<void()> on_open;

  private slots:
    void action_invoked(uint id, const QString& action);
    void notification_closed(uint id, uint reason);

  private:
    void send(const QString& summary, const QString& body, bool markup);

    uint id_ = 0;          // the server's number of the notification shown, 0 for none
    quint64 pending_ = 0;  // the Notify call whose answer is awaited (0 for none)
    quint64 calls_ = 0;
    bool close_pending_ = false;
    bool connected_ = false;
};

// "&", "<" and ">" as entities, for a server that reads markup.
QString escape_notification_markup(const QString& text);

}  // namespace varnola
