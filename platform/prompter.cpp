/*
 * Turns the program's message and error forms into Prompt values and hands each to the one current
 * Prompter, whose answer goes back to the caller unchanged. The forms differ in owner, title, beep
 * and text; show_form gathers what most of them share, while message_box fills its own Prompt
 * because its caller names the owner. The current prompter is a plain global pointer that is not
 * owned here, so it has to stay alive while installed. RecordingPrompter keeps its records apart
 * from the window handles it gives out, so they can be read after a handle is gone.
 */
#include "platform/prompter.h"

#include <cstdio>

#include "platform/messages.h"
#include "platform/string_table.h"

namespace varnola {

namespace {

// Used where no window system is around (command-line tools, early start-up): the message
// goes to stderr and a question counts as not answered.
class StderrPrompter final : public Prompter {
  public:
    int show(const Prompt& p) override {
        std::fprintf(stderr, "%s: %s\n", p.title.c_str(), p.text.c_str());
        return mb::kAnswerNone;
    }
    std::unique_ptr<WaitWindow> open_wait_window(QObject*) override {
        // A real object rather than null, so callers can use the result unchecked; exists() is
        // false from the start.
        return std::make_unique<NoWait>();
    }

  private:
    class NoWait final : public WaitWindow {
      public:
        void set_line1(const std::string&) override {}
        void set_line2(const std::string&) override {}
        bool exists() const override { return false; }
        void close() override {}
    };
};

StderrPrompter g_stderr_prompter;
Prompter* g_prompter = nullptr;
// A QPointer turns null by itself when the window is destroyed, so main_window_object() never
// returns a dangling pointer.
QPointer<QObject> g_main_window;

// The choice rests on is_id, set by the BoxText constructor used, not on the string-number bits in
// the flags.
std::string resolve(const BoxText& t) { return t.is_id ? load_string(t.id) : t.text; }

int show_form(PromptOwner owner_kind, std::string title, std::string text, uint32_t flags,
              bool beep) {
    Prompt p;
    p.owner_kind = owner_kind;
    // For the focus kinds owner stays null, and the prompter has to find the window from
    // owner_kind.
    if (owner_kind == PromptOwner::MainWindow) p.owner = main_window_object();
    p.title = std::move(title);
    p.text = std::move(text);
    // Keeps only the low eight bits: 0x80000014 becomes 0x14, a yes/no box with the stop sign.
    p.flags = flags & (mb::kButtonsMask | mb::kIconMask);
    p.beep = beep;
    return prompter().show(p);
}

}  // namespace

Prompter& prompter() { return g_prompter ? *g_prompter : g_stderr_prompter; }
void set_prompter(Prompter* p) { g_prompter = p; }

// previous_ is saved before the pointer changes, so nested scopes must end in reverse order.
ScopedPrompter::ScopedPrompter(Prompter* p) : previous_(g_prompter) { g_prompter = p; }
ScopedPrompter::~ScopedPrompter() { g_prompter = previous_; }

void set_main_window_object(QObject* main_window) { g_main_window = main_window; }
QObject* main_window_object() { return g_main_window.data(); }

std::string box_title(const std::string& word) { return "VARNOLA - " + word; }
std::string error_title() { return box_title("Error"); }

int message_box(QObject* owner, const BoxText& message, const BoxText& title, uint32_t flags) {
    Prompt p;
    p.owner = owner;
    p.owner_kind = PromptOwner::Given;
    // Whole texts, however long: a fixed field would cut a long path short or overflow.
    p.text = resolve(message);
    p.title = resolve(title);
    p.flags = flags & (mb::kButtonsMask | mb::kIconMask);
    return prompter().show(p);
}

int error_box_id(int string_id) {
    return show_form(PromptOwner::FocusParent, error_title(), load_string(string_id),
                     mb::kOk | mb::kIconStop, true);
}

int error_box_text(const std::string& text) {
    return show_form(PromptOwner::FocusParent, "Error", text, mb::kOk | mb::kIconStop, true);
}

int box_from_id(int string_id, uint32_t flags) {
    return show_form(PromptOwner::FocusParent, error_title(), load_string(string_id), flags, false);
}

int startup_failure_box(int string_id, uint32_t flags, int code) {
    std::string text = "[" + std::to_string(code) + "] " + load_string(string_id);
    return show_form(PromptOwner::Focus, error_title(), std::move(text), flags, false);
}

int fatal_box(int string_id, uint32_t flags) {
    int answer =
        show_form(PromptOwner::MainWindow, error_title(), load_string(string_id), flags, false);
    // Looked up only after the box closes, since the window may have gone meanwhile; sent whatever
    // the answer was.
    if (QObject* main = main_window_object()) send_message(main, msg::kEndRun);
    return answer;
}

int RecordingPrompter::show(const Prompt& prompt) {
    int a = default_answer;
    // With only 7 queued, the first box answers 7 and the next default_answer.
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    }
    shown_.push_back({prompt, a});
    return a;
}

namespace {
class RecordedWait final : public WaitWindow {
  public:
    explicit RecordedWait(std::shared_ptr<RecordingPrompter::Wait> w) : w_(std::move(w)) {}
    ~RecordedWait() override { close(); }
    void set_line1(const std::string& text) override {
        if (w_->open) w_->line1.push_back(text);
    }
    void set_line2(const std::string& text) override {
        if (w_->open) w_->line2.push_back(text);
    }
    bool exists() const override { return w_->open; }
    void close() override { w_->open = false; }

  private:
    std::shared_ptr<RecordingPrompter::Wait> w_;
};
}  // namespace

std::unique_ptr<WaitWindow> RecordingPrompter::open_wait_window(QObject* owner) {
    auto w = std::make_shared<Wait>();
    w->owner = owner;
    // The list and the handle share the record, so clear() leaves an open handle usable.
    waits_.push_back(w);
    return std::make_unique<RecordedWait>(w);
}

}  // namespace varnola
