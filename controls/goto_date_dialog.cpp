#include "controls/goto_date_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "controls/look.h"

namespace varnola {

GotoDateDialog::GotoDateDialog(CalDate today, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialog));
    setWindowTitle(QStringLiteral("Goto Date"));
    setFixedSize(232, 92);
    auto* label = new QLabel(QStringLiteral("&Go to Date"), this);
    label->setGeometry(12, 16, 80, 20);
    field_ = new DateWnd(this);
    field_->setObjectName(QString::number(kDateField));
    field_->setGeometry(100, 14, 112, 24);
    label->setBuddy(field_);
    field_->set_date(today);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QString::number(kOk));
    ok->setGeometry(12, 54, 64, 26);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QString::number(kCancel));
    cancel->setGeometry(84, 54, 64, 26);
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QString::number(kHelp));
    help->setGeometry(156, 54, 56, 26);
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { emit help_requested(kHelpContext); });
    apply_program_look(this);
    field_->setFocus();
}

std::optional<CalDate> GotoDateDialog::ask(CalDate today, QWidget* parent) {
    GotoDateDialog d(today, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.date();
}

}  // namespace varnola
