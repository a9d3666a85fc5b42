/*
 * Asks for one Resource name and lets the dialog close with Ok only when that name is valid.
 * accept() checks the result of name(), the same cut text the caller reads afterwards, so what was
 * checked is what gets stored.
 */
#include "views/lists/resource_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompter.h"
#include "store/record_codec.h"
#include "store/resources.h"

namespace varnola {

ResourceDialog::ResourceDialog(const std::string& name, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialogNumber));
    setWindowTitle("Varnola Resource");
    auto* label = new QLabel("&Resource Name", this);
    edit_ = new QLineEdit(QString::fromStdString(name), this);
    edit_->setObjectName(QString::number(kNameField));
    // Characters, not bytes: the byte limit is applied to what is taken (name()).
    edit_->setMaxLength(kNameBytes);
    label->setBuddy(edit_);
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("2");
    auto* help = new QPushButton("?", this);
    help->setObjectName("3");
    connect(ok, &QPushButton::clicked, this, &ResourceDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ResourceDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (show_help) show_help(kHelpContext);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    // A rename starts with the old name selected, so typing replaces it.
    edit_->selectAll();
    edit_->setFocus();
}

// The field limits characters and this limits UTF-8 bytes: 99 two-byte letters are 198 bytes and
// come back as 49 letters, 98 bytes, because a 50th would end at byte 100.
std::string ResourceDialog::name() const {
    const std::string typed = edit_->text().toStdString();
    return std::string(rec::utf8_prefix(typed, kNameBytes));
}

void ResourceDialog::accept() {
    // A name no list row or lookup could show as typed keeps the dialog open.
    if (!valid_resource_name(name())) {
        error_box_text(resource_text::kInvalidName);
        edit_->setFocus();
        // Returning without QDialog::accept() keeps the dialog and the typed text for correction.
        return;
    }
    QDialog::accept();
}

}  // namespace varnola
