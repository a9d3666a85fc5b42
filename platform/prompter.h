#pragma once
// Every message box, question and wait window of the program goes through the Prompter.
// The shell installs one that shows the program's own boxes; tests install a
// RecordingPrompter that records what would be shown and answers from a script; without
// either, messages go to stderr and questions answer 0.
//
// Texts are plain text: they are shown exactly as given, never read as rich text or used as
// a format. The forms below (error box, start-up failure, ...) can be called from any layer.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace varnola {

// Message box flags: the low bits as the old platform's message box flags.
namespace mb {
constexpr uint32_t kButtonsMask = 0x0000000F;
constexpr uint32_t kOk = 0x00;     // one button "&Ok"
constexpr uint32_t kYesNo = 0x04;  // "&Yes" and "&No"
constexpr uint32_t kIconMask = 0x000000F0;
constexpr uint32_t kIconStop = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconExclamation = 0x30;
constexpr uint32_t kIconInformation = 0x40;
constexpr uint32_t kTitleIsString = 0x40000000;  // the title is a string number
constexpr uint32_t kTextIsString = 0x80000000;   // the message is a string number

// Answers. An "&Ok" box answers 6 as "&Yes" does; 0 means nothing was shown.
constexpr int kAnswerYes = 6;
constexpr int kAnswerOk = 6;
constexpr int kAnswerNo = 7;
constexpr int kAnswerNone = 0;
}  // namespace mb

// Which window a box belongs to (and is centred over).
enum class PromptOwner {
    Given,        // Prompt::owner
    FocusParent,  // the parent of the window that has the focus
    Focus,        // the window that has the focus
    MainWindow,   // the main window (see set_main_window_object)
};

struct Prompt {
    QObject* owner = nullptr;  // used when owner_kind is Given; may be null
    PromptOwner owner_kind = PromptOwner::Given;
    std::string title;   // UTF-8, shown as given
    std::string text;    // UTF-8, shown as given; tabs are expanded, "\n" breaks lines
    uint32_t flags = 0;  // buttons and icon; the string-number bits are already resolved
    bool beep = false;   // sound the standard beep before showing

    bool yes_no() const { return (flags & mb::kButtonsMask) == mb::kYesNo; }
    uint32_t icon() const { return flags & mb::kIconMask; }
};

// A modeless window with two lines of text for a long operation. Lines repaint at once.
// Once the window is gone (closed, or its owner destroyed) every call does nothing.
class WaitWindow {
  public:
    virtual ~WaitWindow() = default;
    virtual void set_line1(const std::string& text) = 0;
    virtual void set_line2(const std::string& text) = 0;
    virtual bool exists() const = 0;
    virtual void close() = 0;
};

class Prompter {
  public:
    virtual ~Prompter() = default;
    // Shows a modal box and returns mb::kAnswerYes, mb::kAnswerNo, or mb::kAnswerNone when it
    // could not be shown.
    virtual int show(const Prompt& prompt) = 0;
    // Opens a wait window over owner (null: no owner). Never returns null.
    virtual std::unique_ptr<WaitWindow> open_wait_window(QObject* owner) = 0;
};

// The program-wide prompter. REQUIRES for set_prompter: p outlives its use; nullptr restores
// the default (stderr) one.
Prompter& prompter();
void set_prompter(Prompter* p);

// Installs a prompter for a scope and restores the previous one.
class ScopedPrompter {
  public:
    explicit ScopedPrompter(Prompter* p);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

  private:
    Prompter* previous_;
};

// The main window, as the owner of fatal boxes and the receiver of message 1026.
void set_main_window_object(QObject* main_window);
QObject* main_window_object();

// "VARNOLA - " followed by word ("Error", "Warning", "Information", "Question", ...).
std::string box_title(const std::string& word);
// "VARNOLA - Error".
std::string error_title();

// A message or title argument: either a text, shown as given, or a string number.
struct BoxText {
    BoxText(const char* t) : text(t ? t : "") {}
    BoxText(std::string t) : text(std::move(t)) {}
    BoxText(int string_id) : id(string_id), is_id(true) {}
    std::string text;
    int id = 0;
    bool is_id = false;
};

// The program's message box. With mb::kTextIsString (mb::kTitleIsString) the message
// (title) is a string number; an argument given by number is always looked up, whole, in the
// string table (an unknown number gives an empty text). Returns 6, 7 or 0.
int message_box(QObject* owner, const BoxText& message, const BoxText& title, uint32_t flags);

// The error forms. Each beeps first where noted and shows one "&Ok" with the stop sign.
// error_box_id: the error title, after a beep; owner the parent of the focus window.
int error_box_id(int string_id);
// error_box_text: title "Error", after a beep; owner as error_box_id.
int error_box_text(const std::string& text);
// box_from_id: the error title, the flags as given, no beep.
int box_from_id(int string_id, uint32_t flags);
// startup_failure_box: "[code] text" under the error title; owner the focus window.
int startup_failure_box(int string_id, uint32_t flags, int code);
// fatal_box: the error title, owner the main window; afterwards sends message 1026 to the
// main window, which destroys it and ends the run.
int fatal_box(int string_id, uint32_t flags);

// A prompter for tests: records every box and wait window and answers from a queue.
class RecordingPrompter final : public Prompter {
  public:
    struct Shown {
        Prompt prompt;
        int answer = 0;
    };
    struct Wait {
        QObject* owner = nullptr;
        std::vector<std::string> line1;  // every text given to line 1, in order
        std::vector<std::string> line2;
        bool open = true;
    };

    // Queues the answer to the next box. A box with no queued answer answers
    // default_answer (mb::kAnswerNone unless changed).
    void answer(int a) { answers_.push_back(a); }
    int default_answer = mb::kAnswerNone;

    int show(const Prompt& prompt) override;
    std::unique_ptr<WaitWindow> open_wait_window(QObject* owner) override;

    const std::vector<Shown>& shown() const { return shown_; }
    const Shown& last() const { return shown_.back(); }  // REQUIRES: !shown().empty()
    const std::vector<std::shared_ptr<Wait>>& waits() const { return waits_; }
    std::size_t unanswered() const { return answers_.size(); }
    void clear() {
        shown_.clear();
        answers_.clear();
        waits_.clear();
    }

  private:
    std::deque<int> answers_;
    std::vector<Shown> shown_;
    std::vector<std::shared_ptr<Wait>> waits_;
};

}  // namespace varnola
