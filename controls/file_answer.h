#pragma once
// The program's file dialogs, which a test can answer: a queued answer is taken instead of
// showing the dialog ("" for Cancel).

#include <QString>

class QWidget;

namespace varnola {

// Queues PATH as the answer of the next file dialog.
void queue_file_answer(const QString& path);
// Takes the next queued answer; false when none is queued.
bool take_file_answer(QString& path);

// Asks for an existing file to open, or for the name of a file to save (the dialog asks
// before replacing one). "" when cancelled.
QString choose_open_file(QWidget* parent, const QString& title, const QString& filter);
QString choose_save_file(QWidget* parent, const QString& title, const QString& filter);

}  // namespace varnola
