#pragma once
// The test driver behind `varnola --script FILE`: runs a line-based script against the real
// program. Every step is started from the event loop by a timer, so the script goes on while
// a modal dialog, a popup menu or any other nested event loop runs. The verbs are described
// in docs/driver.md.

#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>

#include "platform/prompter.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

class QTextStream;

namespace varnola {

class OffsetClock;

class ScriptDriver : public QObject, public Prompter {
    Q_OBJECT

  public:
    // out receives the outcome of every line; it must outlive the driver.
    ScriptDriver(QStringList lines, QTextStream& out, QObject* parent = nullptr);
    ~ScriptDriver() override;

    void set_main_window(MainWindow* window) { main_ = window; }
    // Becomes the program's prompter in front of inner (the program's own boxes when null; it
    // must outlive the driver): every
    // message is printed; a queued answer is given without showing the box, otherwise inner
    // shows it and a later `answer` closes it.
    void install_prompter(Prompter* inner);
    int show(const Prompt& prompt) override;
    std::unique_ptr<WaitWindow> open_wait_window(QObject* owner) override;
    // Schedules the first line; the driver ends the event loop with the script's exit code
    // (0 after the last line or `quit`, 1 after a failing line).
    void start();
    // True once the script has ended (its last line, `quit` or a failing line), with the
    // exit code the run is to end with.
    bool finished() const { return finished_; }
    int exit_code() const { return exit_code_; }

  private:
    struct Outcome {
        bool ok = true;
        QString error;
    };
    void step();
    void schedule_next();
    void run_line(const QString& line);
    void fail(const QString& reason);
    // Schedules the next step again while the main window does not exist yet; false once
    // it has been waited for too long.
    bool wait_for_main_window();
    void quit(int code);
    void wait_for(const QString& path, bool open, int timeout_ms, qint64 started);
    // Waits until the state key of PATH reads `value` (or, for ">=N", a number at least N).
    void wait_state(const QString& path, const QString& key, const QString& value, int timeout_ms,
                    qint64 started);

    QObject* find(const QString& path) const;
    QWidget* find_widget(const QString& path) const;
    QStringList texts_of(QWidget* w) const;
    QStringList state_of(QObject* o) const;
    QString state_value(QObject* o, const QString& key) const;
    QString artifact_path(const QString& name) const;

    QStringList lines_;
    QTextStream& out_;
    MainWindow* main_ = nullptr;
    int pc_ = 0;
    int line_no_ = 0;
    bool finished_ = false;
    int exit_code_ = 0;
    qint64 main_wait_started_ = 0;
    std::deque<int> answers_;
    int boxes_open_ = 0;
    QStringList messages_;
    std::unique_ptr<OffsetClock> clock_;
    WidgetPrompter boxes_;
    Prompter* inner_ = &boxes_;
};

}  // namespace varnola
