/*
 * Runs the remote calendar commands: checking a calendar out to a directory, merging it back, and
 * listing the checkouts. Each command asks the hooks for a context when it starts and uses that
 * one to its end. Check-out and update validate the directory inside the dialog's callback, so a
 * refusal keeps the dialog open, and do the long work after it closes, under an hourglass and a
 * wait window. Update works in two steps: plan_merge fills a plan, which is applied after the user
 * accepts its preview.
 */
#include "shell/remote_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QProcess>

#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/remote_dialogs.h"
#include "shell/status_line.h"
#include "store/resources.h"

namespace varnola {

namespace {

// Puts a and b in place of the first two "%s". The second search starts behind the inserted a, so
// a "%s" within a stays: "%s to %s" with "x%s" and "y" gives "x%s to y". A text without the mark
// is returned unchanged.
std::string fill(int string_id, const std::string& a, const std::string& b = {}) {
    std::string f = load_string(string_id);
    size_t at = f.find("%s");
    if (at == std::string::npos) return f;
    f = f.substr(0, at) + a + f.substr(at + 2);
    at = f.find("%s", at + a.size());
    if (at != std::string::npos) f = f.substr(0, at) + b + f.substr(at + 2);
    return f;
}

// True for anything found at the path, a plain file included. A path that cannot be examined
// counts as absent.
bool directory_exists(const std::string& dir) {
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0;
}

// Ties the wait cursor to a scope, so each override is undone on leaving it, early or not. Qt
// stacks the overrides, so they must stay paired.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

void show_help(MainWindow& window, int context) { window.show_help(context); }

// Starts the viewer on the log; 929 when it cannot start or says it could not (exit 3 or 4,
// or any failure): it is watched without blocking the window.
void view_log(MainWindow& window, const std::string& path) {
    // The window is the parent in case it goes first; otherwise the handlers below delete the
    // process when it ends or fails to start.
    auto* viewer = new QProcess(&window);
    const QString p = QString::fromStdString(path);
    auto cannot = [&window, p] {
        message_box(&window, fill(remote_str::kCannotLaunch, kLogViewer, p.toStdString()),
                    box_title("Information"), mb::kOk | mb::kIconInformation);
    };
    QObject::connect(viewer, &QProcess::errorOccurred, &window,
                     [viewer, cannot](QProcess::ProcessError e) {
                         // A process that fails to start never emits finished, so it is reported
                         // and deleted here. Other errors are left to the finished handler, or a
                         // crash would be reported twice.
                         if (e == QProcess::FailedToStart) {
                             cannot();
                             viewer->deleteLater();
                         }
                     });
    QObject::connect(viewer, &QProcess::finished, &window,
                     [viewer, cannot](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) cannot();
                         viewer->deleteLater();
                     });
    viewer->setProgram(kLogViewer);
    // Passed as a separate argument without a shell, so blanks in the path need no quoting.
    viewer->setArguments({p});
    viewer->setStandardInputFile(QProcess::nullDevice());
    viewer->start();
}

void check_out(MainWindow& window, const RemoteHooks& hooks) {
    const RemoteContext ctx = hooks.context();
    window.status_line()->set_message(QString::fromStdString(load_string(remote_str::kCreating)));
    std::string chosen;
    // The callback captures locals by reference, which holds because the dialog runs and ends
    // within this function.
    TransactionDialog dialog(
        [&](const std::string& dir) {
            // An empty text means the directory is accepted. The last argument is false here and
            // true in update(), where the directory is one to merge from.
            if (std::string why = refuse_remote_directory(ctx, dir, false); !why.empty()) {
                error_box_text(why);
                return false;
            }
            if (directory_exists(dir) &&
                message_box(&window, fill(remote_str::kDirectoryExists, dir), "WARNING",
                            mb::kYesNo | mb::kIconExclamation) != mb::kAnswerYes)
                return false;
            const std::vector<CheckoutEntry> held = held_checkouts(ctx);
            if (!held.empty()) {
                std::string q = remote_text::kAlreadyHolds;
                // The warning text must contain "%s", since replace() throws when find() comes
                // back without a position. Only the first held checkout is named, however many
                // there are.
                q.replace(q.find("%s"), 2,
                          remote_moment_text(held.front().checkout_on, held.front().checkout_at,
                                             ctx.intl));
                if (message_box(&window, q, "WARNING", mb::kYesNo | mb::kIconExclamation) !=
                    mb::kAnswerYes)
                    return false;
            }
            // Set after all the questions, so an accepted dialog always leaves a directory that
            // passed them.
            chosen = dir;
            return true;
        },
        [&window](int c) { show_help(window, c); }, &window);
    if (window.run_modal(dialog, 2052) != QDialog::Accepted) {
        window.status_line()->set_message(QString());
        return;
    }
    bool made = false;
    {
        // The braces end the hourglass and the wait window before the status line reports the
        // result.
        Hourglass hourglass;
        std::unique_ptr<WaitWindow> wait = prompter().open_wait_window(&window);
        wait->set_line1(load_string(remote_str::kCreating));
        made = create_transaction_calendar(ctx, chosen, wait.get());
        wait->close();
    }
    window.status_line()->set_message(
        made ? QString::fromStdString(load_string(remote_str::kCreated)) : QString());
}

void update(MainWindow& window, const RemoteHooks& hooks) {
    const RemoteContext ctx = hooks.context();
    std::string chosen;
    bool detect = true;
    UpdateDialog dialog(
        [&](const std::string& dir, bool d) {
            if (std::string why = refuse_remote_directory(ctx, dir, true); !why.empty()) {
                error_box_text(why);
                return false;
            }
            chosen = dir;
            detect = d;
            return true;
        },
        [&window](int c) { show_help(window, c); }, &window);
    if (window.run_modal(dialog, 2050) != QDialog::Accepted) return;

    MergePlan plan;
    MergeCheck check;
    {
        Hourglass hourglass;
        std::unique_ptr<WaitWindow> wait = prompter().open_wait_window(&window);
        check = plan_merge(ctx, chosen, detect, wait.get(), plan);
        wait->close();
    }
    if (check != MergeCheck::Ok) return;
    // The plan is shown before apply_merge runs; refusing the preview skips the merge but not the
    // reload and the log question below.
    MergePreviewDialog preview(
        plan, [&window](int c) { show_help(window, c); }, &window);
    if (window.run_modal(preview, 2620) == QDialog::Accepted) {
        Hourglass hourglass;
        std::unique_ptr<WaitWindow> wait = prompter().open_wait_window(&window);
        apply_merge(ctx, plan, wait.get());
        wait->close();
    }
    // Message 1045 after every Update, whatever it wrote: the views show the calendar as the
    // merge, and whoever else wrote meanwhile, left it.
    if (hooks.reload) hooks.reload();
    // Asked after either answer to the preview, since planning alone may already have logged
    // something.
    if (plan.logged()) {
        const std::string path = merge_log_path();
        if (message_box(&window, fill(remote_str::kLogCreated, path), "WARNING",
                        mb::kYesNo | mb::kIconExclamation) == mb::kAnswerYes)
            view_log(window, path);
    }
}

// Removes spaces only, not tabs: "  9:30 " becomes "9:30". A text of spaces alone is emptied by
// the first loop, which leaves substr(0) valid.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    return s.substr(lead);
}

// Builds one row of the checkouts list, for example "Ann  since ...  in /tmp/t on pc1  out, never
// merged". The " on " part is dropped when no host is recorded.
std::string describe(const RemoteContext& ctx, const CheckoutEntry& e) {
    std::string who;
    // The checkout can outlast its user, so a missing name gets a substitute and the row still
    // appears.
    if (!short_name_of(ctx.db(), e.user, who)) who = "(user no longer here)";
    std::string state;
    switch (e.state) {
        case CheckoutState::CheckingOut:
            state = "being checked out";
            break;
        case CheckoutState::Out:
            state = "out";
            break;
        case CheckoutState::Released:
            state = "released";
            break;
    }
    std::string text =
        who + "  since " + trimmed(remote_moment_text(e.checkout_on, e.checkout_at, ctx.intl)) +
        "  in " + e.directory + (e.host.empty() ? "" : " on " + e.host) + "  " + state;
    if (e.merge == MergeState::Pending)
        text += ", a merge cut short (finished at the next Update)";
    else if (e.merge == MergeState::Done)
        text += ", last merged " + trimmed(remote_moment_text(e.merged_on, e.merged_at, ctx.intl));
    else
        text += ", never merged";
    return text;
}

void checkouts(MainWindow& window, const RemoteHooks& hooks) {
    const RemoteContext ctx = hooks.context();
    // The callbacks hold their own copies of the context. The first one reads the entries anew at
    // each call, so a released checkout shows its stored state when the list is filled again.
    CheckoutsDialog dialog(
        [ctx] {
            std::vector<CheckoutEntry> all;
            read_checkout_entries(ctx.db(), all);
            return all;
        },
        [ctx](const CheckoutEntry& e) { return release_checkout(ctx, e.number); },
        [ctx](const CheckoutEntry& e) { return describe(ctx, e); }, ctx.user,
        [&window](int c) { show_help(window, c); }, &window);
    window.run_modal(dialog, 2621);
}

}  // namespace

void install_remote_commands(MainWindow& window, RemoteHooks hooks) {
    // The three handlers share one set of hooks, which lives as long as any of them does.
    // hooks.context must be set, as it is called without a test; reload may be left empty.
    auto shared = std::make_shared<RemoteHooks>(std::move(hooks));
    MainWindow* w = &window;
    window.set_command_handler(num(Cmd::RemoteCreate), [w, shared] { check_out(*w, *shared); });
    window.set_command_handler(num(Cmd::RemoteUpdate), [w, shared] { update(*w, *shared); });
    window.set_command_handler(num(Cmd::RemoteCheckouts), [w, shared] { checkouts(*w, *shared); });
}

}  // namespace varnola
