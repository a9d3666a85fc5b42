/*
 * Checks numbered messages carried as Qt events between objects. A send runs the receiver's
 * event() before it returns and brings back a result, while a post waits in Qt's queue until
 * processEvents(), where equal pending posts of a coalescing message merge into one. Receiver logs
 * what arrives and lets a test hook in through on_message; Block counts its live instances, so a
 * test can tell when a payload or reply was freed. The coalescing marks and the trace switch
 * outlast a test, so the tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace varnola {
namespace {

struct Seen {
    int message;
    int64_t w;
    int64_t l;
};

// A window stand-in that records what reaches it and answers w + l.
class Receiver : public QObject {
  public:
    std::vector<Seen> seen;
    // A payload moved here outlives the event that brought it, until the test resets it.
    std::unique_ptr<MessagePayload> kept;
    std::function<void(MessageEvent*)> on_message;

    bool event(QEvent* e) override {
        if (MessageEvent* m = as_message(e)) {
            seen.push_back({m->message(), m->w(), m->l()});
            // The result is set before the hook runs, so a hook could still replace it.
            m->set_result(m->w() + m->l());
            if (on_message) on_message(m);
            return true;
        }
        return QObject::event(e);
    }
    int count(int message) const {
        int n = 0;
        for (const Seen& s : seen) n += s.message == message;
        return n;
    }
};

// The counter belongs to the test and must outlive the block, since the destructor writes to it.
struct Block : MessagePayload {
    explicit Block(int* alive) : alive(alive) { ++*alive; }
    ~Block() override { --*alive; }
    int* alive;
    int day = 17;
};

class Messages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they must be static and not
        // locals of this function.
        static int argc = 1;
        static char name[] = "test_messages";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // Empties the queue after each test body, so that no posted event is carried into the next
    // test.
    void TearDown() override { QCoreApplication::processEvents(); }
};

TEST_F(Messages, SendDeliversAtOnceWithParametersPayloadAndResult) {
    Receiver r;
    int alive = 0;
    r.on_message = [&](MessageEvent* m) {
        if (Block* b = m->payload_as<Block>()) {
            EXPECT_EQ(b->day, 17);
            // Taking the payload moves ownership out of the event; otherwise the block would be
            // freed with the message and the count below would be 0.
            r.kept = m->take_payload();
        }
    };
    EXPECT_EQ(send_message(&r, 1100, 40, 2, std::make_unique<Block>(&alive)), 42);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].message, 1100);
    EXPECT_EQ(alive, 1) << "the receiver took the block over";
    r.kept.reset();
    EXPECT_EQ(alive, 0);

    // A payload nobody takes is freed with the message.
    r.on_message = nullptr;
    send_message(&r, 1101, 0, 0, std::make_unique<Block>(&alive));
    EXPECT_EQ(alive, 0);

    // Values ride in ValuePayload; the wrong type reads as none.
    r.on_message = [&](MessageEvent* m) {
        ASSERT_NE(m->payload_as<std::string>(), nullptr);
        EXPECT_EQ(*m->payload_as<std::string>(), "Resources");
        EXPECT_EQ(m->payload_as<int>(), nullptr);
        EXPECT_EQ(m->payload_as<Block>(), nullptr);
    };
    send_message(&r, 1102, 0, 0, make_payload(std::string("Resources")));
}

TEST_F(Messages, ReceiverHandsABlockBackToTheSender) {
    Receiver r;
    int alive = 0;
    r.on_message = [&](MessageEvent* m) {
        if (m->message() == msg::kDateDropBlock) m->set_reply(std::make_unique<Block>(&alive));
    };
    // The parameters 3 and 4 give the result 7, which travels beside the reply block; the caller
    // owns that block from here on.
    MessageReply reply = send_message_reply(&r, msg::kDateDropBlock, 3, 4);
    EXPECT_EQ(reply.result, 7);
    ASSERT_NE(reply.reply, nullptr);
    EXPECT_EQ(dynamic_cast<Block*>(reply.reply.get())->day, 17);
    reply.reply.reset();
    EXPECT_EQ(alive, 0);
    // A reply the plain send does not ask for is freed, not leaked.
    send_message(&r, msg::kDateDropBlock);
    EXPECT_EQ(alive, 0);
}

TEST_F(Messages, NumbersOutsideTheRangeAndNullReceiversAreRefused) {
    Receiver r;
    EXPECT_EQ(send_message(&r, 1023, 1, 1), 0);
    EXPECT_EQ(send_message(nullptr, 1045, 1, 1), 0);
    post_message(&r, 999, 1, 1);
    post_message(nullptr, 1045);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.seen.empty());
    QEvent user(QEvent::User);
    EXPECT_EQ(as_message(&user), nullptr);
    // The type equals a valid message number, so as_message() cannot go by the number alone.
    QEvent same_number(static_cast<QEvent::Type>(1045));  // not one of ours
    EXPECT_EQ(as_message(&same_number), nullptr);
}

TEST_F(Messages, PostQueuesInOrder) {
    Receiver r;
    // The w values 1, 2 and 3 number the posts, so the log shows their order even though 1100 is
    // used twice.
    post_message(&r, 1100, 1);
    post_message(&r, 1101, 2);
    post_message(&r, 1100, 3);
    EXPECT_TRUE(r.seen.empty()) << "posting must not deliver";
    QCoreApplication::processEvents();
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_EQ(r.seen[0].w, 1);
    EXPECT_EQ(r.seen[1].message, 1101);
    EXPECT_EQ(r.seen[2].w, 3);
}

TEST_F(Messages, RepeatedReloadsCoalescePerReceiverAndParameters) {
    Receiver a, b;
    for (int i = 0; i < 5; ++i) post_message(&a, msg::kReloadAll);
    post_message(&b, msg::kReloadAll);
    post_message(&b, msg::kReloadAll, 1);  // different parameter: its own message
    for (int i = 0; i < 3; ++i) post_message(&a, msg::kSwitchView, 2);  // not coalescing
    QCoreApplication::processEvents();
    // Five equal posts to a became one; b has two because w differs (0 and 1), and a's post did
    // not absorb b's.
    EXPECT_EQ(a.count(msg::kReloadAll), 1);
    EXPECT_EQ(b.count(msg::kReloadAll), 2);
    EXPECT_EQ(a.count(msg::kSwitchView), 3);

    // Once delivered, a new post queues again.
    post_message(&a, msg::kReloadAll);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.count(msg::kReloadAll), 2);
}

TEST_F(Messages, ReloadPostedWhileOneRunsIsDeliveredAgain) {
    Receiver r;
    // Limits the hook to one repost; without it each delivery would queue another and the reloads
    // would never end.
    int reposts = 0;
    r.on_message = [&](MessageEvent* m) {
        // Something the first reload triggers changes the stored data again.
        if (m->message() == msg::kReloadAll && reposts++ == 0) post_message(&r, msg::kReloadAll);
    };
    post_message(&r, msg::kReloadAll);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The repost comes while the first reload is still being handled. It must count as new, not
    // merge with the message being delivered, or the later change would never be shown.
    EXPECT_EQ(r.count(msg::kReloadAll), 2);
}

TEST_F(Messages, MarkedMessagesCoalesceAndPayloadsNeverDo) {
    // The mark is kept per message number outside any receiver, so it is taken off again at the
    // end of this test.
    set_coalescing(1300, true);
    Receiver r;
    int alive = 0;
    post_message(&r, 1300);
    post_message(&r, 1300);
    post_message(&r, msg::kReloadAll, 0, 0, std::make_unique<Block>(&alive));
    post_message(&r, msg::kReloadAll, 0, 0, std::make_unique<Block>(&alive));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.count(1300), 1);
    EXPECT_EQ(r.count(msg::kReloadAll), 2) << "a payload would be lost by coalescing";
    EXPECT_EQ(alive, 0);
    set_coalescing(1300, false);
    EXPECT_FALSE(is_coalescing(1300));
    EXPECT_TRUE(is_coalescing(msg::kReloadAll));
}

TEST_F(Messages, ReloadPendingForADestroyedReceiverDoesNotSwallowLaterPosts) {
    int alive = 0;
    {
        // The receiver dies with both posts undelivered, one of them owning a block.
        auto gone = std::make_unique<Receiver>();
        post_message(gone.get(), msg::kReloadAll);
        post_message(gone.get(), 1100, 0, 0, std::make_unique<Block>(&alive));
    }  // Qt drops its posted events; the payload must go with them
    EXPECT_EQ(alive, 0);
    // A new receiver, possibly at the same address, gets its reload.
    for (int i = 0; i < 4; ++i) {
        auto r = std::make_unique<Receiver>();
        post_message(r.get(), msg::kReloadAll);
        QCoreApplication::processEvents();
        // Each round leaves a reload pending as its receiver goes. If that pending state outlived
        // the receiver, a new one at the same address would have its first post merged into a
        // message that no longer exists, and the count would be 0.
        EXPECT_EQ(r->count(msg::kReloadAll), 1);
        post_message(r.get(), msg::kReloadAll);  // left pending as r goes
    }
}

TEST_F(Messages, TracePrintsEachMessage) {
    Receiver r;
    r.setObjectName("container");
    set_message_trace(true);
    testing::internal::CaptureStderr();
    send_message(&r, 1052, 5, 6);
    post_message(&r, msg::kReloadAll);
    // The second equal post gives the trace its "coalesced" line; only the first is queued and
    // delivered.
    post_message(&r, msg::kReloadAll);
    QCoreApplication::processEvents();
    std::string out = testing::internal::GetCapturedStderr();
    // Tracing goes off before the checks, so a failing one cannot leave it on for later tests.
    set_message_trace(false);
    EXPECT_NE(out.find("send 1052 w=5 l=6 to"), std::string::npos) << out;
    // The traced result is w + l, here 5 + 6.
    EXPECT_NE(out.find("\"container\" -> 11"), std::string::npos) << out;
    EXPECT_NE(out.find("post 1045"), std::string::npos) << out;
    EXPECT_NE(out.find("coalesced 1045"), std::string::npos) << out;
    EXPECT_NE(out.find("deliver 1045"), std::string::npos) << out;

    testing::internal::CaptureStderr();
    send_message(&r, 1052);
    // With tracing off, the same message number must print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace varnola
