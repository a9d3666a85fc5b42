/*
 * Ties Activities to their work slates through the slate's file name held in the task record.
 * Opening makes the file first when the record names none, then shows the window; dropping a slate
 * closes its window before the file is touched. The Activity block on the clipboard is consulted
 * when a slate is dropped and at program end, so that a slate it still names can be kept in the
 * clipboard folder under the name the block carries.
 */
#include "ole/slate_hooks.h"

#include "ole/slate_window.h"
#include "platform/prompter.h"
#include "store/calendar_files.h"
#include "store/clipboard_block.h"
#include "store/slate_file.h"
#include "store/system_clipboard.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

// The Activity block on the clipboard when it names a slate of this calendar.
bool clipboard_block_of(const std::string& calendar_dir, ClipboardBlock& out) {
    const auto bytes = take_activity_block();
    if (!bytes || !decode_clipboard_block(*bytes, out)) return false;
    // A block that names no slate, or comes from another calendar's directory, counts as no block
    // at all.
    return !out.calendar_dir.empty() && !out.task.object_file.empty() &&
           same_directory(out.calendar_dir, calendar_dir);
}

// Hides the window at once and leaves the deletion to the event loop. Nothing is saved here, since
// the callers go on to delete or move the slate's file.
void close_slate_window(const std::string& calendar_dir, const std::string& name) {
    for (SlateWindow* w : SlateWindow::open_windows())
        if (w->slate_name() == name && w->calendar_dir() == calendar_dir) {
            w->hide();
            w->deleteLater();
        }
}

}  // namespace

bool open_activity_slate(const ActivityContext& ctx, TaskRecord& working, QWidget* parent) {
    if (ctx.calendar_dir.empty()) return false;
    if (working.object_file.empty()) {
        int error = 0;
        const std::string name = create_empty_slate(ctx.calendar_dir, &error);
        if (name.empty()) {
            // The error is a negative errno value, so its sign is turned for strerror.
            error_box_text(std::string("A work slate cannot be made in the OBJ folder: ") +
                           strerror(-error));
            return false;
        }
        working.object_file = name;
        // The slate belongs to the whole group: named in every copy now, not only in the
        // dialog's working copy, which a Cancel would drop.
        if (working.serial != 0) set_group_slate(ctx, working.serial, name);
    }
    return SlateWindow::open(ctx.calendar_dir, working.object_file,
                             visible_description(working, ctx.user), parent) != nullptr;
}

void discard_new_slate(const std::string& calendar_dir, const TaskRecord& working) {
    if (working.object_file.empty()) return;
    close_slate_window(calendar_dir, working.object_file);
    delete_slate(calendar_dir, working.object_file);
}

void install_slate_discarder() {
    set_slate_discarder([](const std::string& calendar_dir, const std::string& name) {
        close_slate_window(calendar_dir, name);
        ClipboardBlock b;
        if (clipboard_block_of(calendar_dir, b) && !b.in_clipboard_folder &&
            b.task.object_file == name) {
            const std::string moved = move_slate_to_clipboard_folder(calendar_dir, name);
            // The block is rewritten only when the move has given a new name, and the return then
            // skips the delete below.
            if (!moved.empty()) {
                b.task.object_file = moved;
                b.in_clipboard_folder = true;
                put_activity_block(encode_clipboard_block(b));
                return;
            }
        }
        delete_slate(calendar_dir, name);
    });
}

void finish_slates(const std::string& calendar_dir) {
    // This comes before the empty-directory test because it covers the open slates of whatever
    // calendar.
    SlateWindow::save_and_close_all();
    if (calendar_dir.empty()) return;
    ClipboardBlock b;
    std::string keep;
    if (clipboard_block_of(calendar_dir, b) && b.in_clipboard_folder) keep = b.task.object_file;
    delete_run_clipboard_files(calendar_dir, keep);
}

}  // namespace varnola
