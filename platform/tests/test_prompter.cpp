/*
 * Checks the message boxes and wait windows by putting a recording prompter in place of real
 * windows. A test queues answers, calls one of the box functions and then reads back the title,
 * text, flags and owner that arrived, along with the answer returned. One test leaves the recorder
 * out to show what happens without a prompter: messages go to stderr and the answer is 0. Texts
 * given by number come from the string table, so the wording expected here has to match it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <string>

#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"

namespace varnola {
namespace {

class Prompts : public ::testing::Test {
  protected:
    // The application object keeps references to argc and argv, so both are static. It is created
    // once if none exists and stays for the rest of the process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_prompter";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    RecordingPrompter rec;
    // Declared after rec, so it is destroyed first and the recorder is still alive while it is in
    // use.
    ScopedPrompter scope{&rec};
};

TEST_F(Prompts, ErrorFormsCarryTheirTitlesIconsBeepsAndOwners) {
    // Each row makes its call through a function object, so forms with different arguments share
    // the same checks.
    struct Case {
        const char* name;
        std::function<int()> call;
        std::string title;
        std::string text;
        uint32_t flags;
        bool beep;
        PromptOwner owner;
    };
    const Case cases[] = {
        {"error box from text number", [] { return error_box_id(786); }, "VARNOLA - Error",
         "Insufficient memory !", 0x10, true, PromptOwner::FocusParent},
        {"error box from text",
         [] { return error_box_text("Could not create Year mode calendars !"); }, "Error",
         "Could not create Year mode calendars !", 0x10, true, PromptOwner::FocusParent},
        {"box from text number", [] { return box_from_id(785, 0x10); }, "VARNOLA - Error",
         "Insufficient memory to proceed.", 0x10, false, PromptOwner::FocusParent},
        {"start-up failure", [] { return startup_failure_box(537, 0x10, 19); }, "VARNOLA - Error",
         "[19] Varnola initialization failed !.", 0x10, false, PromptOwner::Focus},
        {"fatal", [] { return fatal_box(537, 0x30); }, "VARNOLA - Error",
         "Varnola initialization failed !.", 0x30, false, PromptOwner::MainWindow},
    };
    for (const Case& c : cases) {
        // The queued 6 must come back from the call, which shows that each form passes the box's
        // answer on.
        rec.answer(6);
        EXPECT_EQ(c.call(), 6) << c.name;
        // Stops the test here if nothing was recorded, since last() needs an entry.
        ASSERT_FALSE(rec.shown().empty()) << c.name;
        const Prompt& p = rec.last().prompt;
        EXPECT_EQ(p.title, c.title) << c.name;
        EXPECT_EQ(p.text, c.text) << c.name;
        EXPECT_EQ(p.flags, c.flags) << c.name;
        EXPECT_EQ(p.beep, c.beep) << c.name;
        EXPECT_EQ(p.owner_kind, c.owner) << c.name;
    }
}

TEST_F(Prompts, StringFlagsLoadWholeTextsAndPlainTextsPassUntouched) {
    // Title and message by number; only the button and icon bits reach the box.
    message_box(nullptr, 782, 2043, mb::kTextIsString | mb::kTitleIsString | 0x24);
    // The bits that mark title and text as numbers are for message_box alone: they choose the
    // table lookup and are gone from the recorded flags, which leaves 0x24.
    EXPECT_EQ(rec.last().prompt.text, load_string(782));
    EXPECT_EQ(rec.last().prompt.title, "Archive");
    EXPECT_EQ(rec.last().prompt.flags, 0x24u);
    EXPECT_TRUE(rec.last().prompt.yes_no());
    EXPECT_EQ(rec.last().prompt.icon(), mb::kIconQuestion);

    // Text arguments are shown as given: no format, no markup, no length cap.
    std::string path(3000, 'd');
    // Has format signs and markup in it, so any formatting or shortening on the way would change
    // the text.
    std::string text = "Cannot open file /tmp/" + path + "/%s%n<b>x</b> !.";
    message_box(nullptr, text, "WARNING", 0);
    EXPECT_EQ(rec.last().prompt.text, text);
    EXPECT_EQ(rec.last().prompt.title, "WARNING");
    EXPECT_FALSE(rec.last().prompt.yes_no());

    // A number the table lacks gives an empty text rather than garbage.
    message_box(nullptr, 54321, "t", mb::kTextIsString);
    EXPECT_EQ(rec.last().prompt.text, "");
}

TEST_F(Prompts, AnswersComeFromTheQueueThenTheDefault) {
    rec.answer(7);
    rec.answer(6);
    EXPECT_EQ(message_box(nullptr, "Quit?", "Question", 0x24), 7);
    EXPECT_EQ(message_box(nullptr, "Quit?", "Question", 0x24), 6);
    EXPECT_EQ(message_box(nullptr, "Quit?", "Question", 0x24), 0) << "unscripted: nothing shown";
    rec.default_answer = 6;
    EXPECT_EQ(message_box(nullptr, "Quit?", "Question", 0x24), 6);
    // The call without a scripted answer is recorded like the others.
    ASSERT_EQ(rec.shown().size(), 4u);
    EXPECT_EQ(rec.shown()[0].answer, 7);
    EXPECT_EQ(rec.unanswered(), 0u);
}

TEST_F(Prompts, FatalBoxEndsTheRunThroughTheMainWindow) {
    struct Main : QObject {
        int ends = 0;
        int boxes_before_end = -1;
        RecordingPrompter* rec = nullptr;
        bool event(QEvent* e) override {
            // as_message gives null for other kinds of event; those go on to QObject.
            if (MessageEvent* m = as_message(e); m && m->message() == msg::kEndRun) {
                ++ends;
                // Notes how many boxes had been shown when the end message arrived: 1 means the
                // box came first, 0 would mean the run ended before the user saw it.
                boxes_before_end = static_cast<int>(rec->shown().size());
                return true;
            }
            return QObject::event(e);
        }
    } main;
    main.rec = &rec;
    set_main_window_object(&main);
    fatal_box(537, 0x10);
    // No event loop runs in this test, so the message must have been delivered before fatal_box
    // returned.
    EXPECT_EQ(main.ends, 1);
    EXPECT_EQ(main.boxes_before_end, 1) << "the box comes first, then the end";
    EXPECT_EQ(rec.last().prompt.owner, &main);
    // The object lives on this test's stack, so the global pointer must be cleared before it goes.
    set_main_window_object(nullptr);
    fatal_box(537, 0x10);  // no main window: the box alone
    EXPECT_EQ(main.ends, 1);
}

TEST_F(Prompts, WaitWindowsRecordTheirLinesUntilClosed) {
    QObject owner;
    auto w = prompter().open_wait_window(&owner);
    w->set_line1("Creating new databases ...");
    w->set_line2("res");
    w->set_line2("tasks");
    w->close();
    w->set_line1("after close");  // does nothing
    EXPECT_FALSE(w->exists());
    ASSERT_EQ(rec.waits().size(), 1u);
    const auto& rw = *rec.waits()[0];
    EXPECT_EQ(rw.owner, &owner);
    EXPECT_EQ(rw.line1, std::vector<std::string>{"Creating new databases ..."});
    // The recorder keeps each text in turn, whereas a window would show only the latest.
    EXPECT_EQ(rw.line2, (std::vector<std::string>{"res", "tasks"}));
    { auto w2 = prompter().open_wait_window(nullptr); }
    EXPECT_FALSE(rec.waits()[1]->open) << "dropping the handle closes the window";
}

// Not part of the fixture, so no recorder is installed and the built-in prompter answers.
TEST(PromptsDefault, WithoutAPrompterMessagesGoToStderrAndAnswerNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(error_box_id(786), 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "VARNOLA - Error: Insufficient memory !\n");
    auto w = prompter().open_wait_window(nullptr);
    w->set_line1("x");
    EXPECT_FALSE(w->exists());
}

}  // namespace
}  // namespace varnola
