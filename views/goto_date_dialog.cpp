/*
 * Builds a small modal-style form around one DateWnd and leaves the outcome to QDialog: Ok and
 * Cancel go straight to accept() and reject(). The caller reads date() after an accepted run; the
 * value lives in the field itself, so no copy has to be kept in step.
 */
#include "views/goto_date_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/date_wnd.h"

namespace varnola {

GotoDateDialog::GotoDateDialog(CalDate initial, QWidget* parent) : QDialog(parent) {
    setObjectName("2054");
    setWindowTitle("Goto Date");
    auto* label = new QLabel("&Go to Date", this);
    field_ = new DateWnd(this);
    field_->setObjectName(QString::number(kDateField));
    field_->set_date(initial);
    // With the buddy set, the label's Alt+G shortcut moves the focus to the date field.
    label->setBuddy(field_);
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName(QString::number(kOk));
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName(QString::number(kCancel));
    auto* help = new QPushButton("?", this);
    help->setObjectName(QString::number(kHelp));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Help leaves the dialog open, and an unset on_help makes the button do nothing.
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* all = new QVBoxLayout(this);
    all->addLayout(row);
    all->addLayout(buttons);
    field_->setMinimumSize(110, 24);
}

CalDate GotoDateDialog::date() const { return field_->date(); }

}  // namespace varnola
