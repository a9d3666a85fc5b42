#pragma once
// The program's own window messages. Windows talk through numbered messages (1024 and
// above); each is carried as a Qt event whose type is the message number, with two integer
// parameters, an optional owned payload and a result the receiver sets.
//
// A receiver handles them in its event() override:
//
//     bool event(QEvent* e) override {
//         if (MessageEvent* m = as_message(e)) {
//             if (m->message() == msg::kReloadAll) { reload(); m->set_result(1); return true; }
//         }
//         return Base::event(e);
//     }
//
// Messages are meant for objects of the thread that sends or posts them (the program has one
// thread and one message loop). Qt Core only.

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace varnola {

// Program-wide message numbers. Each window lists the numbers it answers; the same number may
// mean different things to different windows (1025 asks a time field for its time but asks
// the main window to repeat the user set-up).
namespace msg {
constexpr int kFirst = 1024;
constexpr int kRepeatUserSetup = 1025;   // to the main window
constexpr int kEndRun = 1026;            // to the main window: destroy it, ending the run
constexpr int kDateDropBlock = 1038;     // to a view: answer a DateDropBlock for a point
constexpr int kSwitchView = 1044;        // to the view container: w = view number 1..6
constexpr int kReloadAll = 1045;         // to the view container (posted): reload everything
constexpr int kSelectionChanged = 1052;  // to the view container
constexpr int kHelp = 1124;              // to the main window: help for the current context
constexpr int kFontChanged = 1224;       // to the view container: w = font element 0..7
constexpr int kColourChanged = 1225;     // to the view container: w = colour element
}  // namespace msg

// Base of everything a message can carry beyond its two integers (a DateDropBlock, a list of
// Resources, loaded Activities). The message owns it; a receiver may take it over.
class MessagePayload {
  public:
    virtual ~MessagePayload() = default;
};

// Wraps a plain value type as a payload.
template <class T>
class ValuePayload final : public MessagePayload {
  public:
    explicit ValuePayload(T v) : value(std::move(v)) {}
    T value;
};

template <class T>
std::unique_ptr<MessagePayload> make_payload(T value) {
    if constexpr (std::is_base_of_v<MessagePayload, T>)
        return std::make_unique<T>(std::move(value));
    else
        return std::make_unique<ValuePayload<T>>(std::move(value));
}

class MessageEvent final : public QEvent {
  public:
    // REQUIRES: msg::kFirst <= message <= QEvent::MaxUser.
    MessageEvent(int message, int64_t w, int64_t l, std::unique_ptr<MessagePayload> payload);
    ~MessageEvent() override;

    int message() const { return static_cast<int>(type()); }
    int64_t w() const { return w_; }
    int64_t l() const { return l_; }

    MessagePayload* payload() const { return payload_.get(); }
    // The payload as T (a MessagePayload subclass or a value given to make_payload), or
    // nullptr when there is none or it is of another type.
    template <class T>
    T* payload_as() const {
        if constexpr (std::is_base_of_v<MessagePayload, T>) {
            return dynamic_cast<T*>(payload_.get());
        } else {
            auto* p = dynamic_cast<ValuePayload<T>*>(payload_.get());
            return p ? &p->value : nullptr;
        }
    }
    std::unique_ptr<MessagePayload> take_payload() { return std::move(payload_); }

    int64_t result() const { return result_; }
    void set_result(int64_t r) { result_ = r; }
    // A block the receiver hands back to the sender (made by the callee, owned by the caller
    // from then on). Only send_message_reply() passes it on; otherwise it is freed.
    void set_reply(std::unique_ptr<MessagePayload> reply) { reply_ = std::move(reply); }
    std::unique_ptr<MessagePayload> take_reply() { return std::move(reply_); }

  private:
    friend class MessageQueue;
    int64_t w_;
    int64_t l_;
    std::unique_ptr<MessagePayload> payload_;
    std::unique_ptr<MessagePayload> reply_;
    int64_t result_ = 0;
    bool coalesce_pending_ = false;  // registered as pending under (receiver, message, w, l)
    QObject* receiver_ = nullptr;    // set while pending; used only as a key, never called
};

// The event as a message, or nullptr when it is not one of ours.
MessageEvent* as_message(QEvent* e);

// Delivers the message at once and returns the receiver's result (0 when the receiver is
// null or does not set one).
int64_t send_message(QObject* receiver, int message, int64_t w = 0, int64_t l = 0,
                     std::unique_ptr<MessagePayload> payload = nullptr);

struct MessageReply {
    int64_t result = 0;
    std::unique_ptr<MessagePayload> reply;  // what the receiver handed back, if anything
};
MessageReply send_message_reply(QObject* receiver, int message, int64_t w = 0, int64_t l = 0,
                                std::unique_ptr<MessagePayload> payload = nullptr);

// Queues the message for the receiver; it is delivered from the event loop. A coalescing
// message (msg::kReloadAll, and any marked with set_coalescing) without a payload that is
// posted again to the same receiver with the same parameters while an earlier one still waits
// is dropped: the waiting one does the work. Once delivery has begun, a new post queues again.
// The result of a posted message is dropped. REQUIRES: a QCoreApplication exists.
void post_message(QObject* receiver, int message, int64_t w = 0, int64_t l = 0,
                  std::unique_ptr<MessagePayload> payload = nullptr);

// Marks a message number as coalescing (or not) when posted. msg::kReloadAll is from the start.
void set_coalescing(int message, bool coalescing);
bool is_coalescing(int message);

// Whether VARNOLA_TRACE_MESSAGES=1 was set when the first message went out; tests may switch
// the trace on or off.
bool message_trace_enabled();
void set_message_trace(bool on);

}  // namespace varnola
