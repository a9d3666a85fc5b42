#pragma once
// The context menu of the description and notes fields: "Cut", "Copy", "Paste", "Undo".

#include <vector>

#include "controls/text_menu.h"

class QLineEdit;
class QPlainTextEdit;

namespace varnola {

enum EditCommand : uint16_t { kEditCut = 0, kEditCopy = 1, kEditPaste = 2, kEditUndo = 3 };

// The four items for a field as it is now: Cut and Copy grey without a selection, Paste
// grey unless the clipboard holds text, Undo grey unless the field can undo.
std::vector<TextMenuItem> edit_menu_items(QWidget* field);
// Performs a command of the menu on the field.
void perform_edit_command(QWidget* field, int command);
// Shows the menu on a right press in the field (a QLineEdit or a QPlainTextEdit).
void install_edit_menu(QLineEdit* field);
void install_edit_menu(QPlainTextEdit* field);

}  // namespace varnola
