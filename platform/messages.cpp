/*
 * Delivers numbered messages to QObjects, either at once or through Qt's event queue, and drops
 * repeated posts of coalescing messages. A send keeps its MessageEvent on the stack and reads the
 * result when the receiver returns. A post goes through MessageQueue, which records a key for a
 * coalescing event, hands the event to Qt, and clears the key when the event filter sees delivery
 * start or the event is destroyed. The coalescing numbers and the waiting keys have separate
 * mutexes; post is done with the first before it locks the second.
 */
#include "platform/messages.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace varnola {

namespace {

enum class TraceState { Unread, Off, On };
TraceState g_trace = TraceState::Unread;

void trace(const char* what, QObject* receiver, int message, int64_t w, int64_t l,
           const int64_t* result = nullptr) {
    if (!message_trace_enabled()) return;
    const char* cls = receiver ? receiver->metaObject()->className() : "null";
    // name owns the UTF-8 bytes, which keeps constData() valid through the fprintf.
    QByteArray name = receiver ? receiver->objectName().toUtf8() : QByteArray();
    if (result)
        std::fprintf(stderr, "varnola msg: %s %d w=%lld l=%lld to %s \"%s\" -> %lld\n", what,
                     message, static_cast<long long>(w), static_cast<long long>(l), cls,
                     name.constData(), static_cast<long long>(*result));
    else
        std::fprintf(stderr, "varnola msg: %s %d w=%lld l=%lld to %s \"%s\"\n", what, message,
                     static_cast<long long>(w), static_cast<long long>(l), cls, name.constData());
}

}  // namespace

// Keeps the messages that wait in Qt's queue and may absorb a repeated post. Qt gives no
// hook for "a posted event is about to be delivered", so an application-wide event filter
// notes the moment a waiting message starts; the event's destructor covers the case where
// Qt discards it unseen (its receiver was destroyed first), so a stale entry can never
// swallow posts to a new object that happens to get the same address.
class MessageQueue final : public QObject {
  public:
    using Key = std::tuple<QObject*, int, int64_t, int64_t>;

    static MessageQueue& instance() {
        static MessageQueue* q = new MessageQueue;  // never destroyed: outlives every app
        return *q;
    }

    // Takes ownership of e. Posting kReloadAll twice with w=0, l=0 to one receiver queues one
    // event; w=1 makes another key and is queued as well. Messages with a payload are not merged,
    // since the key does not cover it.
    void post(QObject* receiver, MessageEvent* e) {
        install_filter();
        e->receiver_ = receiver;  // marks it as posted, for the delivery trace
        const int message = e->message();
        if (!e->payload() && is_coalescing(message)) {
            std::lock_guard<std::mutex> lock(mu_);
            Key key{receiver, message, e->w(), e->l()};
            if (pending_.count(key)) {
                trace("coalesced", receiver, message, e->w(), e->l());
                // coalesce_pending_ is still false here, so the destructor does not call forget,
                // which would lock mu_ again and aim at the waiting event's key.
                delete e;
                return;
            }
            pending_.insert(key);
            e->coalesce_pending_ = true;
        }
        // Traced before posting, because afterwards e belongs to Qt's queue and may be gone.
        trace("post", receiver, message, e->w(), e->l());
        QCoreApplication::postEvent(receiver, e);
    }

    // Reached from the filter and from the destructor. The flag makes the second call do nothing,
    // so an old event cannot erase the key of a newer one.
    void forget(MessageEvent* e) {
        if (!e->coalesce_pending_) return;
        std::lock_guard<std::mutex> lock(mu_);
        pending_.erase(Key{e->receiver_, e->message(), e->w(), e->l()});
        e->coalesce_pending_ = false;
    }

    std::mutex coalescing_mu;
    std::set<int> coalescing{msg::kReloadAll};

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (MessageEvent* m = as_message(event)) {
            if (m->coalesce_pending_ || m->receiver_) {
                // forget rebuilds the key from receiver_, so it must run before that is cleared.
                // Both happen before the receiver's handler, so a handler that posts the same
                // message again gets a new event.
                forget(m);
                m->receiver_ = nullptr;
                trace("deliver", watched, m->message(), m->w(), m->l());
            }
        }
        return false;
    }

  private:
    void install_filter() {
        QCoreApplication* app = QCoreApplication::instance();
        // The QPointer turns null when its application is destroyed, so a later one gets the
        // filter even at the same address.
        if (app && app != installed_on_) {
            app->installEventFilter(this);
            installed_on_ = app;
        }
    }

    std::mutex mu_;
    std::set<Key> pending_;
    QPointer<QCoreApplication> installed_on_;
};

MessageEvent::MessageEvent(int message, int64_t w, int64_t l,
                           std::unique_ptr<MessagePayload> payload)
    : QEvent(static_cast<QEvent::Type>(message)), w_(w), l_(l), payload_(std::move(payload)) {}

MessageEvent::~MessageEvent() {
    if (coalesce_pending_) MessageQueue::instance().forget(this);
}

// The number range alone is not enough: other QEvent subclasses may use the same type numbers, and
// the cast rejects them.
MessageEvent* as_message(QEvent* e) {
    if (!e) return nullptr;
    const int t = static_cast<int>(e->type());
    if (t < msg::kFirst || t > QEvent::MaxUser) return nullptr;
    return dynamic_cast<MessageEvent*>(e);
}

static bool valid_number(int message) {
    return message >= msg::kFirst && message <= QEvent::MaxUser;
}

MessageReply send_message_reply(QObject* receiver, int message, int64_t w, int64_t l,
                                std::unique_ptr<MessagePayload> payload) {
    MessageReply reply;
    if (!receiver || !valid_number(message)) return reply;
    MessageEvent e(message, w, l, std::move(payload));
    QCoreApplication::sendEvent(receiver, &e);
    reply.result = e.result();
    // Moved out before e, a local, is destroyed with whatever it still owns.
    reply.reply = e.take_reply();
    trace("send", receiver, message, w, l, &reply.result);
    return reply;
}

int64_t send_message(QObject* receiver, int message, int64_t w, int64_t l,
                     std::unique_ptr<MessagePayload> payload) {
    return send_message_reply(receiver, message, w, l, std::move(payload)).result;
}

void post_message(QObject* receiver, int message, int64_t w, int64_t l,
                  std::unique_ptr<MessagePayload> payload) {
    // A refused message is dropped silently, and its payload is freed with the parameter.
    if (!receiver || !valid_number(message) || !QCoreApplication::instance()) return;
    auto* e = new MessageEvent(message, w, l, std::move(payload));
    MessageQueue::instance().post(receiver, e);
}

// Affects later posts only. Events already waiting keep their key until delivery or destruction,
// because forget goes by the event's own flag.
void set_coalescing(int message, bool coalescing) {
    MessageQueue& q = MessageQueue::instance();
    std::lock_guard<std::mutex> lock(q.coalescing_mu);
    if (coalescing)
        q.coalescing.insert(message);
    else
        q.coalescing.erase(message);
}

bool is_coalescing(int message) {
    MessageQueue& q = MessageQueue::instance();
    std::lock_guard<std::mutex> lock(q.coalescing_mu);
    return q.coalescing.count(message) != 0;
}

// The environment is read at most once, and only the exact value "1" turns the trace on. If
// set_message_trace runs first, the variable is not consulted.
bool message_trace_enabled() {
    if (g_trace == TraceState::Unread) {
        const char* v = std::getenv("VARNOLA_TRACE_MESSAGES");
        g_trace = (v && std::strcmp(v, "1") == 0) ? TraceState::On : TraceState::Off;
    }
    return g_trace == TraceState::On;
}

void set_message_trace(bool on) { g_trace = on ? TraceState::On : TraceState::Off; }

}  // namespace varnola
