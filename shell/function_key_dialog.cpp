/*
 * Edits a private copy of the twelve key bindings through a list of keys and a list of commands.
 * Selecting a key highlights the command bound to it, and assign() writes the highlighted command
 * into the copy. Ok assigns once more before it closes the dialog, so the last choice needs no
 * separate press of Assign.
 */
#include "shell/function_key_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "controls/look.h"
#include "shell/commands.h"

namespace varnola {
namespace {

QString id_of(FunctionKeyControl c) { return QString::number(static_cast<int>(c)); }

}  // namespace

FunctionKeyDialog::FunctionKeyDialog(
    const Bindings& bindings,
    std::function<int(const QString&, const QString&, uint32_t)> show_message,
    std::function<void()> help, QWidget* parent)
    : QDialog(parent), bindings_(bindings), show_message_(std::move(show_message)) {
    setObjectName(QString::number(kNumber));
    setWindowTitle("Function Key Assignments");

    keys_ = new QListWidget(this);
    keys_->setObjectName(id_of(FunctionKeyControl::KeyList));
    // The row is the index into bindings_: F1 is row 0 and F12 is row 11.
    for (int i = 1; i <= 12; ++i) keys_->addItem(QStringLiteral("F%1").arg(i));
    commands_ = new QListWidget(this);
    commands_->setObjectName(id_of(FunctionKeyControl::AssignmentList));
    for (const AssignableCommand& c : assignable_commands()) {
        auto* item = new QListWidgetItem(QString::fromLatin1(c.text), commands_);
        // Bindings hold command numbers, not rows, so the order of this list can change without
        // touching them.
        item->setData(Qt::UserRole, c.command);
    }
    auto* key_label = new QLabel("&Key", this);
    key_label->setBuddy(keys_);
    auto* assignment_label = new QLabel("A&ssignment", this);
    assignment_label->setBuddy(commands_);

    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName(id_of(FunctionKeyControl::Ok));
    ok->setDefault(true);
    auto* assign_button = new QPushButton("&Assign", this);
    assign_button->setObjectName(id_of(FunctionKeyControl::Assign));
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName(id_of(FunctionKeyControl::Cancel));
    auto* help_button = new QPushButton("?", this);
    help_button->setObjectName(id_of(FunctionKeyControl::Help));

    auto* grid = new QGridLayout(this);
    grid->addWidget(key_label, 0, 0);
    grid->addWidget(assignment_label, 0, 1);
    grid->addWidget(keys_, 1, 0);
    grid->addWidget(commands_, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(assign_button);
    buttons->addWidget(cancel);
    buttons->addWidget(help_button);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);
    keys_->setFixedWidth(70);
    commands_->setMinimumWidth(150);

    connect(keys_, &QListWidget::currentRowChanged, this, &FunctionKeyDialog::key_selected);
    connect(ok, &QPushButton::clicked, this, [this] {
        assign();
        accept();
    });
    connect(assign_button, &QPushButton::clicked, this, [this] { assign(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_button, &QPushButton::clicked, this, [help] {
        if (help) help();
    });
    apply_program_look(this);
    // Comes after the connect above, so that key_selected() runs and F1's command is highlighted
    // when the dialog opens.
    keys_->setCurrentRow(0);
}

void FunctionKeyDialog::key_selected() {
    const int key = keys_->currentRow();
    if (key < 0) return;
    for (int row = 0; row < commands_->count(); ++row) {
        if (commands_->item(row)->data(Qt::UserRole).toInt() == bindings_[key]) {
            commands_->setCurrentRow(row);
            return;
        }
    }
    // A binding the list does not offer (the settings file accepts any number).
    commands_->setCurrentRow(-1);
}

// True also covers the cases with nothing to do: no key, no highlighted command, or a command the
// key already has. That last test stands before the one for F1, so pressing Ok while F1 shows its
// own command brings no warning.
bool FunctionKeyDialog::assign() {
    const int key = keys_->currentRow();
    QListWidgetItem* item = commands_->currentItem();
    // A list can have a current item that is not selected, so both are asked; only a highlighted
    // command is assigned.
    if (key < 0 || !item || !item->isSelected()) return true;
    const int command = item->data(Qt::UserRole).toInt();
    if (command == bindings_[key]) return true;
    if (key == 0) {
        if (show_message_)
            show_message_("F1 key is assigned to Help !\nIt cannot be changed.",
                          "VARNOLA - Warning", 0x30);
        // Moves the highlight back to the command F1 still holds.
        key_selected();
        return false;
    }
    bindings_[key] = command;
    return true;
}

}  // namespace varnola
