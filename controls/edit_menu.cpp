/*
 * Gives single-line and multi-line text fields a four-item edit menu in place of Qt's own.
 * install_edit_menu hangs a filter on the field; a context-menu event makes it build the items
 * from the field's present state, show them and route the chosen command to perform_edit_command.
 * Nothing is cached between menus. The field's kind is found by qobject_cast; for another kind of
 * widget Cut, Copy and Undo are grey and commands do nothing.
 */
#include "controls/edit_menu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

#include "controls/look.h"

namespace varnola {

namespace {

bool clipboard_has_text() {
    // Qt may return null when the clipboard's content is unavailable, and an empty text counts as
    // nothing to paste.
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasText() && !m->text().isEmpty();
}

struct FieldState {
    bool selection = false;
    bool undo = false;
};

FieldState state_of(QWidget* field) {
    if (auto* e = qobject_cast<QLineEdit*>(field))
        return {e->hasSelectedText(), e->isUndoAvailable()};
    if (auto* e = qobject_cast<QPlainTextEdit*>(field))
        return {e->textCursor().hasSelection(), e->document()->isUndoAvailable()};
    return {};
}

class EditMenuFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu) return false;
        // The field is the filter's parent, not obj: for a QPlainTextEdit the watched object is
        // the viewport, which the casts to a field type would not match.
        auto* field = qobject_cast<QWidget*>(parent());
        if (!field) return false;
        TextMenu m;
        m.groups.push_back(edit_menu_items(field));
        m.font = system_font();
        m.pos = static_cast<QContextMenuEvent*>(e)->globalPos();
        m.owner = [field](int command) { perform_edit_command(field, command); };
        show_text_menu(m);
        (void)obj;
        // Consumes the event, so the field's built-in menu does not open as well.
        return true;
    }
};

// QLineEdit and QPlainTextEdit offer the same four slots under the same names.
template <class Field>
void perform_on(Field* e, int command) {
    // A command outside the four leaves the field untouched.
    switch (command) {
        case kEditCut:
            e->cut();
            break;
        case kEditCopy:
            e->copy();
            break;
        case kEditPaste:
            e->paste();
            break;
        case kEditUndo:
            e->undo();
            break;
    }
}

}  // namespace

std::vector<TextMenuItem> edit_menu_items(QWidget* field) {
    const FieldState s = state_of(field);
    const uint16_t grey = TextMenuItem::kGrey;
    return {TextMenuItem::make("Cut", kEditCut, s.selection ? 0 : grey),
            TextMenuItem::make("Copy", kEditCopy, s.selection ? 0 : grey),
            TextMenuItem::make("Paste", kEditPaste, clipboard_has_text() ? 0 : grey),
            TextMenuItem::make("Undo", kEditUndo, s.undo ? 0 : grey)};
}

void perform_edit_command(QWidget* field, int command) {
    if (auto* e = qobject_cast<QLineEdit*>(field))
        perform_on(e, command);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(field))
        perform_on(e, command);
}

void install_edit_menu(QLineEdit* field) {
    field->setContextMenuPolicy(Qt::DefaultContextMenu);
    // As a child of the field the filter is deleted along with it, and it finds the field through
    // that same link.
    field->installEventFilter(new EditMenuFilter(field));
}

// Return in a multi-line field already inserts a line break here, so no key needs
// translating. The right press reaches the viewport first.
void install_edit_menu(QPlainTextEdit* field) {
    field->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Watches the viewport but is owned by the field, since eventFilter takes its parent as the
    // field to act on.
    field->viewport()->installEventFilter(new EditMenuFilter(field));
}

}  // namespace varnola
