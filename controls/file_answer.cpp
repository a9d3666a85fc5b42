/*
 * Both choosers first draw on one process-wide queue of answers, oldest first, and open Qt's own
 * dialog only when it is empty. Opening and saving share the queue, so answers must be queued in
 * the order in which the dialogs will come up.
 */
#include "controls/file_answer.h"

#include <QFileDialog>
#include <deque>

namespace varnola {
namespace {
std::deque<QString>& file_answers() {
    static std::deque<QString> answers;
    return answers;
}
}  // namespace

void queue_file_answer(const QString& path) { file_answers().push_back(path); }

bool take_file_answer(QString& path) {
    // PATH keeps its old value when nothing is queued.
    if (file_answers().empty()) return false;
    path = file_answers().front();
    file_answers().pop_front();
    return true;
}

QString choose_open_file(QWidget* parent, const QString& title, const QString& filter) {
    QString answer;
    if (take_file_answer(answer)) return answer;
    return QFileDialog::getOpenFileName(parent, title, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString choose_save_file(QWidget* parent, const QString& title, const QString& filter) {
    QString answer;
    if (take_file_answer(answer)) return answer;
    return QFileDialog::getSaveFileName(parent, title, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

}  // namespace varnola
