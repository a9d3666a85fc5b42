/*
 * Builds the OK, Cancel, Apply and Help buttons of a preference dialog, wires them to the caller's
 * functions and returns them in a layout.
 */
#include "shell/preference_buttons.h"

#include <QDialog>
#include <QPushButton>

namespace varnola {

// The dialog owns the buttons, but the returned layout has no parent yet, so the caller must
// install it. Since apply is called unchecked it must not be empty; help may be.
QBoxLayout* preference_buttons(QDialog* dialog, QBoxLayout::Direction direction,
                               PreferenceButtonIds ids, std::function<void()> apply,
                               std::function<void()> help) {
    auto button = [dialog](const char* text, int id) {
        auto* b = new QPushButton(text, dialog);
        b->setObjectName(QString::number(id));
        return b;
    };
    QPushButton* ok = button("OK", ids.ok);
    ok->setDefault(true);
    QPushButton* cancel = button("Cancel", ids.cancel);
    QPushButton* apply_button = button("&Apply", ids.apply);
    QPushButton* help_button = button("&Help", ids.help);
    auto* layout = new QBoxLayout(direction);
    for (QPushButton* b : {ok, cancel, apply_button, help_button}) layout->addWidget(b);
    // Takes up spare room, keeping the buttons together at the start.
    layout->addStretch();
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, apply] {
        // Settings are applied while the dialog is still open; Cancel only rejects and takes back
        // nothing already applied.
        apply();
        dialog->accept();
    });
    QObject::connect(apply_button, &QPushButton::clicked, dialog, apply);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help_button, &QPushButton::clicked, dialog, [help] {
        if (help) help();
    });
    return layout;
}

}  // namespace varnola
