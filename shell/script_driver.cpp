/*
 * Plays a text script against the running program: it presses keys and buttons, waits for windows,
 * checks states and logs each line to out_. step fetches the next line and run_line carries it
 * out; schedule_next then queues the following step, mostly before the action itself, because an
 * action may open a modal dialog whose event loop has to carry the script on. A line that cannot
 * be carried out calls fail, which ends the run. The driver also serves as the program's prompter,
 * so message boxes are logged and can be answered from a queue.
 */
#include "shell/script_driver.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include "controls/file_answer.h"
#include "ole/ole_client.h"
#include "platform/clock.h"
#include "shell/driver_clipboard.h"
#include "views/view_container.h"

namespace varnola {
namespace {

// Used when a wait verb names no timeout, and also when the one given is zero, negative or not a
// number.
constexpr int kDefaultWaitMs = 5000;
// The pause between two looks at an awaited control; the event loop runs meanwhile.
constexpr int kPollMs = 20;

// The words of a line, and what follows the first n of them (for free text).
QStringList words_of(const QString& line) {
    // A run of blanks is one separator, so a word cannot hold a blank; verbs that take free text
    // use rest_after.
    return line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// Drops n words with the blanks before them, then one separator; further blanks belong to the
// text. For "type 1520   a b" and n = 2 the result is "  a b", with two of the three blanks kept.
QString rest_after(const QString& line, int n) {
    static const QRegularExpression word("^\\s*\\S+");
    QString rest = line;
    for (int i = 0; i < n; ++i) rest.remove(word);
    if (rest.startsWith(' ') || rest.startsWith('\t')) rest.remove(0, 1);
    return rest;
}

// Reads the text once from left to right, so an escaped backslash is used up together with its
// partner: two backslashes followed by n give one backslash and the letter n, not a line break. A
// backslash before any other character gives that character, and a single one at the end stays.
QString unescape(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const QChar c = text[++i];
            out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Types text as key presses. QTest maps only printable ASCII characters and a few control
// keys to keys (it aborts on any other), so a line break goes as the Return key, as a user
// types it, and every other character as a key event carrying just its text, as an input
// method delivers it.
void type_text(QWidget* widget, const QString& text) {
    // Works on whole code points, so a character outside the basic plane goes as one key event and
    // not as two surrogate halves.
    const QList<uint> points = text.toUcs4();
    for (uint cp : points) {
        if (cp == '\n') {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        if ((cp >= 0x20 && cp < 0x80) || cp == '\t' || cp == '\b' || cp == 0x1b) {
            QTest::keyClick(widget, static_cast<char>(cp));
            continue;
        }
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

// The backslash is doubled first; done last, it would also double those just written for line
// breaks and tabs. unescape turns the result back into the text.
QString escape(const QString& text) {
    QString out = text;
    out.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t");
    return out;
}

QString bool_text(bool b) { return b ? "true" : "false"; }

// A word other than yes, ok and no must be a number, which is taken as it stands, so a script can
// give answers that have no word here.
bool parse_answer(const QString& word, int& answer) {
    const QString w = word.toLower();
    if (w == "yes" || w == "ok") {
        answer = mb::kAnswerYes;
        return true;
    }
    if (w == "no") {
        answer = mb::kAnswerNo;
        return true;
    }
    bool ok = false;
    answer = word.toInt(&ok);
    return ok;
}

// An object that is neither widget nor action counts as not shown, so wait-open on it runs into
// its timeout.
bool is_shown(QObject* o) {
    if (auto* w = qobject_cast<QWidget*>(o)) return w->isVisible();
    if (auto* a = qobject_cast<QAction*>(o)) return a->isVisible();
    return false;
}

// Widgets that matched by name rank before actions, shown ones before hidden ones.
int rank(QObject* o) {
    // Gives 0 for a shown widget, 1 for a hidden one, 2 for a shown action and 3 for the rest;
    // find takes the lowest.
    const bool widget = qobject_cast<QWidget*>(o) != nullptr;
    return (widget ? 0 : 2) + (is_shown(o) ? 0 : 1);
}

QPoint centre_of(QWidget* w) { return w->rect().center(); }

}  // namespace

// A text stream cannot be copied, so out_ refers to the caller's stream, which has to outlive the
// driver. No line runs before start().
ScriptDriver::ScriptDriver(QStringList lines, QTextStream& out, QObject* parent)
    : QObject(parent), lines_(std::move(lines)), out_(out) {}

// The program was given plain pointers to the clock and to this prompter, so both are withdrawn
// before the objects go. A prompter that someone else has set since then is left in place.
ScriptDriver::~ScriptDriver() {
    if (clock_) set_program_clock(nullptr);
    if (&prompter() == this) set_prompter(nullptr);
}

// The inner prompter shows the boxes for which no answer is queued; null keeps the one set
// earlier.
void ScriptDriver::install_prompter(Prompter* inner) {
    if (inner) inner_ = inner;
    set_prompter(this);
}

// Logs each message and keeps it for expect-message, whether or not a box appears. If answers are
// queued, the oldest is used up and no box is shown. Otherwise the inner prompter is asked, and
// without one the answer is kAnswerNone.
int ScriptDriver::show(const Prompt& prompt) {
    const QString text = QString::fromStdString(prompt.text);
    messages_ << text;
    out_ << "  message \"" << escape(QString::fromStdString(prompt.title)) << "\": " << escape(text)
         << Qt::endl;
    if (!answers_.empty()) {
        const int answer = answers_.front();
        answers_.pop_front();
        out_ << "  answered " << answer << Qt::endl;
        return answer;
    }
    // Tells the answer verb that a box is open. It is a count because boxes can nest: a script
    // line run inside one box may bring up another.
    ++boxes_open_;
    const int answer = inner_ ? inner_->show(prompt) : mb::kAnswerNone;
    --boxes_open_;
    out_ << "  answered " << answer << Qt::endl;
    return answer;
}

std::unique_ptr<WaitWindow> ScriptDriver::open_wait_window(QObject* owner) {
    return inner_->open_wait_window(owner);
}

// The first step waits for the event loop, so this may be called before exec().
void ScriptDriver::start() { QTimer::singleShot(0, this, &ScriptDriver::step); }

// A line may lead here only once: two calls would start two chains of steps that run through each
// other.
void ScriptDriver::schedule_next() {
    // The timer fires in whatever event loop runs next (a modal dialog's included); the step
    // itself is then posted, so that messages the last action posted are delivered before it.
    QTimer::singleShot(0, this, [this] {
        QMetaObject::invokeMethod(this, &ScriptDriver::step, Qt::QueuedConnection);
    });
}

void ScriptDriver::step() {
    // A step may still be queued when the script ends; it stops here.
    if (finished_) return;
    // While the program starts, only its start-up dialogs and boxes can be driven: until the
    // main window exists, the script waits for one of them or for the main window.
    if (!main_ && !QApplication::activeModalWidget() && wait_for_main_window()) return;
    // Blank and comment lines are passed over at once, but only one real line runs per step, so
    // the event loop gets a turn between two lines. pc_ moves on before the line runs: the line
    // may open a dialog whose event loop calls step again, and that call must find the next line.
    // The same increment makes line_no_ count from 1.
    while (pc_ < lines_.size()) {
        const QString line = lines_[pc_].trimmed();
        line_no_ = ++pc_;
        if (line.isEmpty() || line.startsWith('#')) continue;
        run_line(line);
        return;
    }
    out_ << "end of script" << Qt::endl;
    quit(0);
}

// True means that another look is queued and step has to leave. After 10 seconds it gives false
// and the script goes on without a main window; a verb such as run then fails. The start time is
// set by the first call and kept over the later ones.
bool ScriptDriver::wait_for_main_window() {
    if (!main_wait_started_) main_wait_started_ = QDateTime::currentMSecsSinceEpoch();
    if (QDateTime::currentMSecsSinceEpoch() - main_wait_started_ > 10000) return false;
    QTimer::singleShot(20, this, &ScriptDriver::step);
    return true;
}

// Only the first call counts, so a later failure cannot replace the reason already given. Unlike
// quit, it leaves the main window open when it ends the event loop.
void ScriptDriver::fail(const QString& reason) {
    if (finished_) return;
    finished_ = true;
    exit_code_ = 1;
    out_ << "FAIL line " << line_no_ << ": " << reason << Qt::endl;
    QCoreApplication::exit(1);
}

void ScriptDriver::quit(int code) {
    // Set before close(), because closing may run an event loop of its own, for a question say, in
    // which a queued step must not go on. The exit follows even if the window refuses to close.
    finished_ = true;
    exit_code_ = code;
    if (main_) main_->close();
    QCoreApplication::exit(code);
}

// Finds an object by a path of object names. In "2620/2622" the first name is sought in the
// top-level windows and the second below the object found, at any depth. When a name occurs more
// than once, the lowest rank wins, and among equals the first one met, as a later one must be
// strictly better. Null if some part is not found.
QObject* ScriptDriver::find(const QString& path) const {
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return nullptr;
    // Top-level windows first in the order the user meets them: the modal dialog, the popup,
    // the active window, then every other window.
    QList<QWidget*> roots;
    if (QWidget* w = QApplication::activeModalWidget()) roots << w;
    if (QWidget* w = QApplication::activePopupWidget()) roots << w;
    if (QWidget* w = QApplication::activeWindow()) roots << w;
    if (main_) roots << main_;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!roots.contains(w)) roots << w;

    QObject* best = nullptr;
    for (QWidget* root : roots) {
        QList<QObject*> matches;
        if (root->objectName() == parts[0]) matches << root;
        matches += root->findChildren<QObject*>(parts[0]);
        for (QObject* m : matches)
            if (!best || rank(m) < rank(best)) best = m;
        // A shown widget cannot be beaten, so the later windows are not searched. As several
        // dialogs name their Ok button "1", the path "1" means the one in the modal dialog. While
        // only hidden objects or actions have been found, the search goes on.
        if (best && rank(best) == 0) break;
    }
    for (int i = 1; best && i < parts.size(); ++i) {
        QObject* next = nullptr;
        for (QObject* m : best->findChildren<QObject*>(parts[i]))
            if (!next || rank(m) < rank(next)) next = m;
        // Becomes null when this part has no match, which ends the loop and is the result.
        best = next;
    }
    return best;
}

// Null when nothing matches, but also when the best match is not a widget, a menu action for
// instance.
QWidget* ScriptDriver::find_widget(const QString& path) const {
    return qobject_cast<QWidget*>(find(path));
}

// Carries out one line, which must hold at least one word; step sees to that. The line is logged
// without its end, and each branch completes it with ": ok", with a result or with a line break
// before the failure text. Verbs are compared without regard to case, object names with it. A
// branch ends by scheduling the next step, by starting a wait, or by ending the run.
void ScriptDriver::run_line(const QString& line) {
    const QStringList w = words_of(line);
    const QString verb = w[0].toLower();
    out_ << "[" << line_no_ << "] " << line;
    // Called before the action in most branches, so that messages the action brings up are logged
    // on lines of their own below this one.
    auto ok = [this] { out_ << ": ok" << Qt::endl; };
    // n counts the arguments without the verb, hence n + 1 words. After false the failure is
    // already reported, and the branch only has to return.
    auto need = [&](int n) {
        if (w.size() < n + 1) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' needs %2 argument(s)").arg(verb).arg(n));
            return false;
        }
        return true;
    };
    auto missing = [&](const QString& path) {
        out_ << Qt::endl;
        fail(QStringLiteral("no control or window '%1'").arg(path));
    };

    if (verb == "run") {
        if (!need(1)) return;
        bool is_number = false;
        const int command = w[1].toInt(&is_number);
        if (!is_number || !main_) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is not a command number").arg(w[1]));
            return;
        }
        const bool shift = w.size() > 2 && w[2] == "shift";
        ok();
        // Scheduled before the dispatch: a command that opens a modal dialog does not return until
        // the dialog closes, and the lines that work in it, and close it, must run meanwhile. The
        // verbs below keep this order for the same reason.
        schedule_next();
        if (shift)
            main_->dispatch_with_shift(command);
        else
            main_->dispatch(command);
        return;
    }
    if (verb == "menu" || verb == "hover") {
        if (!need(1)) return;
        // The word is tried as a command number of the main window first. If that gives no action,
        // it is looked up as an object name.
        QAction* action = main_ ? main_->menu_action(w[1].toInt()) : nullptr;
        if (!action) action = qobject_cast<QAction*>(find(w[1]));
        if (!action && verb == "hover") {
            if (QWidget* widget = find_widget(w[1])) {
                ok();
                schedule_next();
                // A plain widget gets an enter event at its middle, given in widget, window and
                // screen coordinates; the real pointer does not move.
                QEnterEvent enter(centre_of(widget),
                                  widget->mapTo(widget->window(), centre_of(widget)),
                                  widget->mapToGlobal(centre_of(widget)));
                QCoreApplication::sendEvent(widget, &enter);
                return;
            }
        }
        if (!action) return missing(w[1]);
        // A user could not choose a disabled item, so the script stops. hover lets it pass.
        if (verb == "menu" && !action->isEnabled()) {
            out_ << Qt::endl;
            fail(QStringLiteral("menu item %1 is disabled").arg(w[1]));
            return;
        }
        ok();
        schedule_next();
        if (verb == "menu") {
            action->trigger();
        } else {
            // What the menu does when an item is highlighted.
            for (QObject* o : action->associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(o)) emit menu->hovered(action);
            action->hover();
        }
        return;
    }
    if (verb == "popup") {
        if (!need(1)) return;
        auto* menu = qobject_cast<QMenu*>(find(w[1]));
        if (!menu) return missing(w[1]);
        ok();
        schedule_next();
        QMenuBar* bar = nullptr;
        // A menu that belongs to a visible menu bar is opened through the bar, so it appears at
        // its title. Any other menu, a context menu for instance, opens at the mouse pointer.
        for (QObject* o : menu->menuAction()->associatedObjects())
            if ((bar = qobject_cast<QMenuBar*>(o))) break;
        if (bar && bar->isVisible()) {
            QApplication::setActiveWindow(bar->window());
            bar->setActiveAction(menu->menuAction());
        } else {
            menu->popup(QCursor::pos());
        }
        return;
    }
    if (verb == "click" || verb == "dclick") {
        if (!need(1)) return;
        QObject* o = find(w[1]);
        if (!o) return missing(w[1]);
        // An action is no widget with a middle to click, so it is triggered directly and any point
        // given is ignored.
        if (auto* action = qobject_cast<QAction*>(o)) {
            ok();
            schedule_next();
            action->trigger();
            return;
        }
        auto* widget = static_cast<QWidget*>(o);
        // A user could not click a hidden or disabled control, so this is a failure and not a
        // click without effect.
        if (!widget->isVisible() || !widget->isEnabled()) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is %2")
                     .arg(w[1], widget->isVisible() ? "disabled" : "hidden"));
            return;
        }
        // At a point of the control when one is given (a day of a grid), else its middle.
        QPoint at = centre_of(widget);
        // Needs both coordinates; with one alone the middle is used. They count from the corner of
        // the named control, also when its viewport takes the click.
        if (w.size() > 3) at = QPoint(w[2].toInt(), w[3].toInt());
        ok();
        schedule_next();
        // A list or other scrolled control takes the mouse on its viewport, as a real click
        // there would reach it.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            // The viewport starts inside the frame, so the point is converted: with the viewport
            // at (1, 1), the point (10, 10) becomes (9, 9).
            at = area->viewport()->mapFrom(area, at);
            widget = area->viewport();
        }
        // With the modifiers `key-down` holds (Ctrl+double click on a ToDo list row).
        const Qt::KeyboardModifiers held = QApplication::keyboardModifiers();
        if (verb == "click")
            QTest::mouseClick(widget, Qt::LeftButton, held, at);
        else
            QTest::mouseDClick(widget, Qt::LeftButton, held, at);
        return;
    }
    if (verb == "type") {
        if (!need(1)) return;
        QWidget* widget = find_widget(w[1]);
        if (!widget) return missing(w[1]);
        // Focus changes reach a window only while it is active (a field that is left tells
        // its dialog so), and the offscreen platform does not give the activation back to a
        // dialog when a box over it closed: activate it as a window manager would.
        QWidget* modal = QApplication::activeModalWidget();
        // A window behind another modal dialog is not activated, since a user could not reach it
        // either.
        if ((!modal || modal == widget->window()) &&
            QApplication::activeWindow() != widget->window())
            QApplication::setActiveWindow(widget->window());
        ok();
        schedule_next();
        // Moving the focus may make the field that loses it open a box, so the next step is
        // already scheduled by now.
        widget->setFocus();
        type_text(widget, unescape(rest_after(line, 2)));
        return;
    }
    if (verb == "key" || verb == "key-down" || verb == "key-up") {
        if (!need(1)) return;
        QKeySequence seq = QKeySequence::fromString(w[1], QKeySequence::PortableText);
        // A modifier alone (Ctrl, Shift, Alt) is held while the mouse acts: it is down with its
        // own modifier bit and up without it, as the keyboard reports them.
        const std::pair<const char*, QKeyCombination> kModifierKeys[] = {
            {"Ctrl", QKeyCombination(Qt::ControlModifier, Qt::Key_Control)},
            {"Shift", QKeyCombination(Qt::ShiftModifier, Qt::Key_Shift)},
            {"Alt", QKeyCombination(Qt::AltModifier, Qt::Key_Alt)}};
        for (const auto& [name, combination] : kModifierKeys)
            if (w[1] == QLatin1String(name))
                seq = QKeySequence(verb == "key-up" ? QKeyCombination(combination.key())
                                                    : combination);
        // Only the first combination of the sequence is looked at, here and when the keys are
        // sent.
        if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is not a key").arg(w[1]));
            return;
        }
        QWidget* target = nullptr;
        if (w.size() > 2) {
            target = find_widget(w[2]);
            if (!target) return missing(w[2]);
        } else {
            // With no control named, the keys go where a user's would go: to an open popup, then
            // to the focus widget. The later choices apply when nothing has the focus.
            target = QApplication::activePopupWidget();
            if (!target) target = QApplication::focusWidget();
            // No window active yet (the offscreen platform activates none): the main window's
            // focus widget takes the keys, as it would once a window manager activated it.
            if (!target && !QApplication::activeModalWidget() && main_)
                target = main_->focusWidget();
            if (!target) target = QApplication::activeModalWidget();
            if (!target) target = QApplication::activeWindow();
            if (!target) target = main_;
        }
        // A window manager activates the window that takes the keys; the offscreen platform
        // does not, for instance when a dialog over it has closed.
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
            QApplication::activeWindow() != target->window())
            QApplication::setActiveWindow(target->window());
        ok();
        schedule_next();
        // key-down and key-up each send half a stroke, so that a key stays down over the lines
        // between them; key sends both halves.
        if (verb == "key-down")
            QTest::keyPress(target, seq[0].key(), seq[0].keyboardModifiers());
        else if (verb == "key-up")
            QTest::keyRelease(target, seq[0].key(), seq[0].keyboardModifiers());
        else
            QTest::keyClick(target, seq[0].key(), seq[0].keyboardModifiers());
        return;
    }
    if (verb == "select") {
        if (!need(2)) return;
        QWidget* widget = find_widget(w[1]);
        if (!widget) return missing(w[1]);
        const QString text = unescape(rest_after(line, 2));
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int row = 0; row < list->count(); ++row) {
                // The whole text must match, case included; of equal entries the first is taken.
                if (list->item(row)->text() == text) {
                    ok();
                    schedule_next();
                    list->setCurrentRow(row);
                    return;
                }
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Exact and case-sensitive by default, as for a list; -1 means no such entry.
            const int index = combo->findText(text);
            if (index >= 0) {
                ok();
                schedule_next();
                combo->setCurrentIndex(index);
                return;
            }
        } else {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is not a list").arg(w[1]));
            return;
        }
        // Reached by a list and by a combo box alike when no entry matched.
        out_ << Qt::endl;
        fail(QStringLiteral("'%1' has no entry \"%2\"").arg(w[1], escape(text)));
        return;
    }
    if (verb == "check") {
        // check PATH ROW on|off: the accept box of a list's line (a checkable entry).
        if (!need(3)) return;
        QWidget* widget = find_widget(w[1]);
        if (!widget) return missing(w[1]);
        auto* list = qobject_cast<QListWidget*>(widget);
        bool number = false;
        const int row = w[2].toInt(&number);
        // Null for a widget that is no list, a word that is no number and a row out of range, all
        // of which end in the one message below. Rows count from 0, so "check 2622 0 off" clears
        // the first line of the merge preview.
        QListWidgetItem* item = list && number ? list->item(row) : nullptr;
        const QString value = w.size() > 3 ? w[3].toLower() : QString();
        if (!item || !(item->flags() & Qt::ItemIsUserCheckable) ||
            (value != "on" && value != "off")) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' has no box at line %2 to set on or off").arg(w[1], w[2]));
            return;
        }
        ok();
        schedule_next();
        // The list reports the change with itemChanged, as it does for a click, so the merge
        // preview publishes its lines again.
        item->setCheckState(value == "on" ? Qt::Checked : Qt::Unchecked);
        return;
    }
    if (verb == "toggle") {
        if (!need(2)) return;
        auto* list = qobject_cast<QListWidget*>(find_widget(w[1]));
        if (!list) return missing(w[1]);
        const QString text = unescape(rest_after(line, 2));
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (item->text() != text) continue;
            ok();
            schedule_next();
            // Flips this row and leaves the others as they are in a list that allows several
            // selected rows; select moves the current row instead.
            list->setCurrentItem(item, QItemSelectionModel::Toggle);
            return;
        }
        out_ << Qt::endl;
        fail(QStringLiteral("'%1' has no entry \"%2\"").arg(w[1], escape(text)));
        return;
    }
    if (verb == "activity") {
        if (!need(2)) return;
        const bool done = w[1] == "done";
        bool is_number = false;
        // Base 0 reads the prefix, so 31 and 0x1F are the same serial.
        const uint serial = w[2].toUInt(&is_number, 0);
        int month = 0, day = 0, year = 0;
        // Without a date the three parts stay 0 and the line is accepted. With one, all three
        // parts must be numbers: "3/14/2024" gives month 3, day 14 and year 2024, while "3/14"
        // fails.
        bool date_ok = w.size() < 4;
        if (!date_ok) {
            const QStringList parts = w[3].split('/');
            bool m = false, d = false, y = false;
            if (parts.size() == 3) {
                month = parts[0].toInt(&m);
                day = parts[1].toInt(&d);
                year = parts[2].toInt(&y);
            }
            date_ok = m && d && y;
        }
        if ((!done && w[1] != "delete") || !is_number || !date_ok || !main_ ||
            !main_->on_listed_activity) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is not 'activity done|delete SERIAL [M/D/YYYY]'").arg(line));
            return;
        }
        ok();
        schedule_next();
        const int result = main_->on_listed_activity(done, serial, month, day, year);
        // Written when the call returns, so it stands below the lines of any boxes the call
        // opened.
        out_ << "  activity " << w[1] << " " << serial << " gave " << result << Qt::endl;
        return;
    }
    if (verb == "answer") {
        int answer = 0;
        if (!need(1)) return;
        if (!parse_answer(w[1], answer)) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is not an answer").arg(w[1]));
            return;
        }
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A modal dialog alone is not enough: it may be an ordinary dialog of the program, which
        // an answer must not close. Only while show waits for a box is the open dialog ended with
        // the answer. Otherwise the answer is queued for the next message, so the verb can stand
        // before or after the line that raises the box.
        if (boxes_open_ > 0 && box) {
            out_ << ": closing the open box" << Qt::endl;
            schedule_next();
            box->done(answer);
        } else {
            answers_.push_back(answer);
            out_ << ": queued" << Qt::endl;
            schedule_next();
        }
        return;
    }
    if (verb == "wait-open" || verb == "wait-closed") {
        if (!need(1)) return;
        const int timeout = w.size() > 2 ? w[2].toInt() : kDefaultWaitMs;
        out_ << Qt::endl;
        // The start time is taken once and handed from look to look, so they all measure the same
        // span. wait_for schedules the next step itself.
        wait_for(w[1], verb == "wait-open", timeout > 0 ? timeout : kDefaultWaitMs,
                 QDateTime::currentMSecsSinceEpoch());
        return;
    }
    if (verb == "wait-state") {
        if (!need(3)) return;
        const int timeout = w.size() > 4 ? w[4].toInt() : kDefaultWaitMs;
        out_ << Qt::endl;
        // The value is one word and not the rest of the line, because a timeout may follow it.
        wait_state(w[1], w[2], unescape(w[3]), timeout > 0 ? timeout : kDefaultWaitMs,
                   QDateTime::currentMSecsSinceEpoch());
        return;
    }
    if (verb == "clock") {
        if (!need(1)) return;
        const QString what = w[1].toLower();
        if (what == "set") {
            LocalMoment m;
            if (w.size() < 3 || !parse_iso_moment(rest_after(line, 2).trimmed().toStdString(), m)) {
                out_ << Qt::endl;
                fail("clock set needs a moment YYYY-MM-DDTHH:MM:SS");
                return;
            }
            // Made once and kept until the driver goes, as the program holds a pointer to it.
            if (!clock_) clock_ = std::make_unique<OffsetClock>(m, false);
            clock_->set(m);
            set_program_clock(clock_.get());
        } else if (what == "advance") {
            bool is_number = false;
            const qint64 seconds = w.size() > 2 ? w[2].toLongLong(&is_number) : 0;
            // Also the case when no word follows, since is_number then stays false.
            if (!is_number) {
                out_ << Qt::endl;
                fail("clock advance needs a number of seconds");
                return;
            }
            if (!clock_) {
                // Starts from the time the program has now, so "clock advance 3600" without an
                // earlier set moves it one hour on from there.
                clock_ = std::make_unique<OffsetClock>(program_clock().now(), false);
                set_program_clock(clock_.get());
            }
            clock_->advance(seconds);
        } else if (what != "show") {
            out_ << Qt::endl;
            fail(QStringLiteral("unknown clock verb '%1'").arg(w[1]));
            return;
        }
        // set, advance and show all end by printing the time the program now sees.
        const LocalMoment n = program_clock().now();
        out_ << ": "
             << QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", n.year, n.month, n.day, n.hour,
                                  n.minute, n.second)
             << Qt::endl;
        schedule_next();
        return;
    }
    if (verb == "texts" || verb == "state") {
        if (!need(1)) return;
        QObject* o = find(w[1]);
        if (!o) return missing(w[1]);
        out_ << Qt::endl;
        const QStringList lines =
            verb == "texts"
                ? (qobject_cast<QWidget*>(o) ? texts_of(static_cast<QWidget*>(o))
                                             : QStringList{qobject_cast<QAction*>(o)->text()})
                : state_of(o);
        for (const QString& l : lines) out_ << "  " << l << Qt::endl;
        schedule_next();
        return;
    }
    if (verb == "expect") {
        if (!need(2)) return;
        QObject* o = find(w[1]);
        if (!o) return missing(w[1]);
        // What follows the verb, the path and the key; with nothing there, the empty text is
        // expected.
        const QString expected = unescape(rest_after(line, 3));
        const QString seen = state_value(o, w[2]);
        if (seen != expected) {
            out_ << Qt::endl;
            fail(QStringLiteral("%1 %2 is \"%3\", expected \"%4\"")
                     .arg(w[1], w[2], escape(seen), escape(expected)));
            return;
        }
        ok();
        schedule_next();
        return;
    }
    if (verb == "expect-message") {
        const QString expected = unescape(rest_after(line, 1));
        // Only the last message is compared, and it stays in the record, so the verb may be
        // repeated. Before the first message the text is empty.
        const QString seen = messages_.isEmpty() ? QString() : messages_.back();
        if (seen != expected) {
            out_ << Qt::endl;
            fail(QStringLiteral("last message is \"%1\", expected \"%2\"")
                     .arg(escape(seen), escape(expected)));
            return;
        }
        ok();
        schedule_next();
        return;
    }
    if (verb == "close") {
        // As the close button of the window's title bar does.
        if (!need(1)) return;
        QWidget* widget = find_widget(w[1]);
        if (!widget) return missing(w[1]);
        // close() on a child control would merely hide it, so only windows are taken.
        if (!widget->isWindow()) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1' is not a window").arg(w[1]));
            return;
        }
        ok();
        schedule_next();
        widget->close();
        return;
    }
    if (verb == "resize") {
        if (!need(3)) return;
        QWidget* widget = find_widget(w[1]);
        if (!widget) return missing(w[1]);
        bool width_ok = false;
        bool height_ok = false;
        const int width = w[2].toInt(&width_ok);
        const int height = w[3].toInt(&height_ok);
        if (!width_ok || !height_ok || width <= 0 || height <= 0) {
            out_ << Qt::endl;
            fail(QStringLiteral("'%1 %2' is not a size").arg(w[2], w[3]));
            return;
        }
        ok();
        widget->resize(width, height);
        // Delivers the pending layout events now, so that a line asking for a geometry or a
        // screenshot finds the new arrangement.
        QCoreApplication::sendPostedEvents();
        schedule_next();
        return;
    }
    if (verb == "screenshot") {
        if (!need(2)) return;
        QWidget* widget = find_widget(w[1]);
        if (!widget) return missing(w[1]);
        // The file name is the rest of the line, so it may hold blanks.
        const QString path = artifact_path(rest_after(line, 2).trimmed());
        // Saving a picture does not create folders, so missing ones are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!widget->grab().save(path, "PNG")) {
            out_ << Qt::endl;
            fail(QStringLiteral("cannot save %1").arg(path));
            return;
        }
        out_ << ": saved " << path << Qt::endl;
        schedule_next();
        return;
    }
    if (verb == "mouse") {
        if (!need(4)) return;
        const QString action = w[1].toLower();
        QWidget* widget = find_widget(w[2]);
        if (!widget) return missing(w[2]);
        bool x_ok = false, y_ok = false;
        // A point of the named widget, even if another widget receives the event.
        const QPoint at(w[3].toInt(&x_ok), w[4].toInt(&y_ok));
        const bool right = w.size() > 5 && w[5].toLower() == "right";
        if (!x_ok || !y_ok || (action != "press" && action != "move" && action != "release")) {
            out_ << Qt::endl;
            fail(QStringLiteral("'mouse %1' needs press, move or release and a point").arg(w[1]));
            return;
        }
        ok();
        schedule_next();
        // A widget that grabbed the mouse (a drag in progress) gets the events, as it would
        // from the window system.
        const QPoint global = widget->mapToGlobal(at);
        QWidget* receiver = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : widget;
        // Goes through screen coordinates, so the spot stays the same when the receiver differs:
        // (5, 5) in a child that lies at (20, 30) of the grabbing parent becomes (25, 35).
        const QPoint local = receiver->mapFromGlobal(global);
        const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
        if (action == "press")
            QTest::mousePress(receiver, button, {}, local);
        else if (action == "release")
            QTest::mouseRelease(receiver, button, {}, local);
        else
            QTest::mouseMove(receiver, local);
        return;
    }
    if (verb == "clipboard-set" || verb == "dump-clipboard" || verb == "answer-file") {
        if (!need(1)) return;
        // Shared by the three verbs; empty means success. Queueing a file answer reports nothing,
        // so that verb leaves it empty.
        QString error;
        if (verb == "answer-file") {
            queue_file_answer(rest_after(line, 1).trimmed());
        } else if (verb == "clipboard-set") {
            if (!need(2)) return;
            error = set_clipboard_from_file(w[1], rest_after(line, 2).trimmed());
        } else {
            error = dump_clipboard(rest_after(line, 1).trimmed());
        }
        if (!error.isEmpty()) {
            out_ << Qt::endl;
            fail(error);
            return;
        }
        ok();
        schedule_next();
        return;
    }
    if (verb == "sleep") {
        if (!need(1)) return;
        out_ << ": ok" << Qt::endl;
        // A timer and not a blocking wait, so the program goes on working. A negative number or a
        // word that is no number counts as 0.
        QTimer::singleShot(std::max(0, w[1].toInt()), this, [this] { schedule_next(); });
        return;
    }
    if (verb == "select-resources") {
        // The selected Resources list: the user first, then the ids given.
        auto* views = main_ ? qobject_cast<ViewContainer*>(main_->view_container()) : nullptr;
        if (!views) {
            out_ << Qt::endl;
            fail(QStringLiteral("no view container"));
            return;
        }
        // The user's id comes first and is dropped if the line repeats it: for user 7, "3,7,0x10"
        // gives 7, 3 and 16. Without an argument the user alone is selected.
        std::vector<uint32_t> ids{views->state().user};
        for (const QString& id : (w.size() > 1 ? w[1] : QString()).split(',', Qt::SkipEmptyParts)) {
            bool ok_id = false;
            const uint32_t value = id.toUInt(&ok_id, 0);
            if (!ok_id) {
                out_ << Qt::endl;
                fail(QStringLiteral("'%1' is no Resource id").arg(id));
                return;
            }
            if (value != views->state().user) ids.push_back(value);
        }
        // Reached only when every id was readable, so a bad one leaves the selection as it was.
        select_resources_by_id(views->state(), ids);
        ok();
        post_message(views, msg::kReloadAll);
        schedule_next();
        return;
    }
    if (verb == "echo") {
        out_ << Qt::endl << "  " << rest_after(line, 1) << Qt::endl;
        schedule_next();
        return;
    }
    if (verb == "quit") {
        const int code = w.size() > 1 ? w[1].toInt() : 0;
        ok();
        quit(code);
        return;
    }
    out_ << Qt::endl;
    fail(QStringLiteral("unknown verb '%1'").arg(w[0]));
}

// Looks once and then either ends the wait or queues itself for another look, so the program works
// on in between. The path is looked up anew each time, as the control may be created or destroyed
// meanwhile. A control that does not exist counts as closed, so wait-closed on it ends at once.
void ScriptDriver::wait_for(const QString& path, bool open, int timeout_ms, qint64 started) {
    if (finished_) return;
    QObject* o = find(path);
    const bool is_open = o && is_shown(o);
    if (is_open == open) {
        out_ << "  " << path << (open ? " is open" : " is closed") << Qt::endl;
        schedule_next();
        return;
    }
    // Tested after the look, so even a very short timeout allows one.
    if (QDateTime::currentMSecsSinceEpoch() - started > timeout_ms) {
        fail(QStringLiteral("'%1' did not %2 within %3 ms")
                 .arg(path, open ? "open" : "close")
                 .arg(timeout_ms));
        return;
    }
    // The path is copied into the closure, since the reference would no longer be valid when the
    // timer fires. With the driver as context, the timer is dropped if the driver goes first.
    QTimer::singleShot(kPollMs, this, [=, this] { wait_for(path, open, timeout_ms, started); });
}

// Polls like wait_for until a state reads as wanted. A control that does not exist yet is no
// failure until the time is up.
void ScriptDriver::wait_state(const QString& path, const QString& key, const QString& value,
                              int timeout_ms, qint64 started) {
    if (finished_) return;
    QObject* o = find(path);
    const QString seen = o ? state_value(o, key) : QString();
    bool met = o && seen == value;
    // A value such as ">=3" is also a lower bound, compared as numbers: "3" and "12" meet it, "2"
    // does not. A state that is not a number cannot meet a bound. Equal text was tried first.
    if (o && !met && value.startsWith(">=")) {
        bool a = false, b = false;
        const qlonglong at_least = value.mid(2).toLongLong(&a);
        const qlonglong number = seen.toLongLong(&b);
        met = a && b && number >= at_least;
    }
    if (met) {
        out_ << "  " << path << " " << key << " is " << escape(seen) << Qt::endl;
        schedule_next();
        return;
    }
    if (QDateTime::currentMSecsSinceEpoch() - started > timeout_ms) {
        fail(QStringLiteral("%1 %2 did not read \"%3\" within %4 ms (last \"%5\")")
                 .arg(path, key, escape(value))
                 .arg(timeout_ms)
                 .arg(escape(seen)));
        return;
    }
    QTimer::singleShot(kPollMs, this,
                       [=, this] { wait_state(path, key, value, timeout_ms, started); });
}

// Collects what can be read in a widget as "name: text" lines, a parent before its children. A
// widget without an object name goes under its class name. A hidden widget is left out with all
// that lies below it, so a hidden root gives an empty list.
QStringList ScriptDriver::texts_of(QWidget* root) const {
    QStringList out;
    std::function<void(QWidget*)> visit = [&](QWidget* w) {
        if (!w->isVisible()) return;
        const QString name =
            w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        auto line = [&](const QString& text) { out << name + ": " + escape(text); };
        if (w->isWindow()) line(w->windowTitle());
        // A class can list its texts in this property, one that paints them itself for example.
        // They then stand in for the control's own text and for its children.
        const QVariant own = w->property("visibleTexts");
        if (own.isValid()) {
            for (const QString& t : own.toStringList()) line(t);
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            line(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty()) line(button->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A field with hidden text shows one star for each character it holds, so the text
            // itself does not get into the log.
            line(edit->echoMode() == QLineEdit::Normal ? edit->text()
                                                       : QString(edit->text().size(), '*'));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            line(combo->currentText());
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // The star marks the current row, which need not be a selected one. Rows scrolled out
            // of sight are listed too.
            for (int row = 0; row < list->count(); ++row)
                line((row == list->currentRow() ? "* " : "  ") + list->item(row)->text());
            return;
        } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
            line(text->toPlainText());
            return;
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions())
                if (a->isVisible()) line(a->text());
            return;
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator()) line(a->text());
            return;
        }
        // Labels, buttons, fields and combo boxes come here as well, since they may hold child
        // widgets. Child windows are left out; a script asks for them by their own name.
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) visit(cw);
    };
    visit(root);
    return out;
}

// Gives one state of an object as text: first the keys known for its kind, then its Qt properties,
// and an empty text for a key it does not have. expect and wait-state compare exactly these texts,
// so a change of format changes what scripts must say.
QString ScriptDriver::state_value(QObject* o, const QString& key) const {
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (key == "text") return a->text();
        if (key == "enabled") return bool_text(a->isEnabled());
        if (key == "checked") return bool_text(a->isChecked());
        if (key == "visible") return bool_text(a->isVisible());
        if (key == "class") return "QAction";
        return QString();
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) {
        // Objects that only carry state for the driver (the user's config record).
        if (key == "class") return o->metaObject()->className();
        const QVariant v = o->property(key.toLatin1().constData());
        return v.isValid() ? v.toString() : QString();
    }
    if (key == "class") return w->metaObject()->className();
    if (key == "visible") return bool_text(w->isVisible());
    if (key == "enabled") return bool_text(w->isEnabled());
    if (key == "geometry") {
        // Relative to the parent for a child and to the screen for a window, as in "10,20
        // 300x200".
        const QRect g = w->geometry();
        return QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    if (key == "title") return w->windowTitle();
    // A widget of none of these kinds goes on to the property lookup at the end, so a class with a
    // "text" property of its own still answers.
    if (key == "text") {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        // A hidden-text field shows as many stars as it holds, as on screen.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->echoMode() == QLineEdit::Normal ? e->text() : QString(e->text().size(), '*');
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    }
    if (key == "checked") {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return bool_text(b->isChecked());
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (key == "current") return list->currentItem() ? list->currentItem()->text() : QString();
        if (key == "count") return QString::number(list->count());
        if (key == "selected") {
            // The selected rows from top to bottom, joined by commas: the first and third of A, B
            // and C give "A,C".
            QStringList chosen;
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->isSelected()) chosen << list->item(row)->text();
            return chosen.join(",");
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (key == "current") return combo->currentText();
        if (key == "count") return QString::number(combo->count());
    }
    // The program's own properties (declared by its classes, not by Qt's).
    const QVariant v = w->property(key.toLatin1().constData());
    if (!v.isValid()) return QString();
    // Joined here because QVariant turns a list into text only when it has exactly one entry.
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(",");
    if (v.userType() == QMetaType::Bool) return bool_text(v.toBool());
    return v.toString();
}

// Works out which keys suit the object and reads each through state_value, so that this listing
// and expect agree on every value.
QStringList ScriptDriver::state_of(QObject* o) const {
    QStringList keys = {"class", "visible", "enabled"};
    if (qobject_cast<QWidget*>(o)) keys << "geometry";
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) keys << "title";
    if (qobject_cast<QAction*>(o) || qobject_cast<QAbstractButton*>(o) ||
        qobject_cast<QLabel*>(o) || qobject_cast<QLineEdit*>(o) || qobject_cast<QTextEdit*>(o))
        keys << "text";
    if (qobject_cast<QAction*>(o) || qobject_cast<QAbstractButton*>(o)) keys << "checked";
    if (qobject_cast<QListWidget*>(o) || qobject_cast<QComboBox*>(o))
        keys << "current"
             << "count";
    // Climbs from the object's class to the first whose name begins with Q, which is taken for one
    // of Qt's, so the long list of Qt's own properties stays out. Properties made with setProperty
    // alone are not part of a class and do not appear, though expect can read them by name.
    for (const QMetaObject* mo = o->metaObject(); mo; mo = mo->superClass()) {
        if (QByteArray(mo->className()).startsWith('Q')) break;
        // The offset skips what a class inherits. The base's properties come in the next round, so
        // none is listed twice.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            keys << QString::fromLatin1(mo->property(i).name());
    }
    QStringList out;
    for (const QString& k : keys) out << k + "=" + escape(state_value(o, k));
    return out;
}

// An absolute name is used as it is. Others go below VARNOLA_ARTIFACTS or, when that is unset or
// empty, below the current directory: with "/tmp/a" set, "x/m.png" becomes "/tmp/a/x/m.png".
QString ScriptDriver::artifact_path(const QString& name) const {
    if (name.startsWith('/')) return name;
    const QString dir = qEnvironmentVariable("VARNOLA_ARTIFACTS");
    return (dir.isEmpty() ? QDir::currentPath() : dir) + "/" + name;
}

}  // namespace varnola
