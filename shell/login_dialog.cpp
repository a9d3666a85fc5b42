/*
 * Puts a password question in front of a calendar and reports whether the caller may go on.
 * confirm_login first asks login_need whether a question is needed, then builds a LoginDialog
 * whose check is bound to the calendar's CalendarDb and turns the result of exec into a bool. In
 * the dialog, try_password hands the typed text to that check, accepts on LoginCheck::Right and
 * otherwise leaves the dialog open for another try.
 */
#include "shell/login_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/prompter.h"

namespace varnola {

// The check is kept in check_ and runs on each press of Ok, so whatever it captures must outlive
// the dialog. An empty user_name is shown as "the user".
LoginDialog::LoginDialog(CalendarChoiceContext& ctx, const std::string& user_name,
                         const std::string& calendar_dir,
                         std::function<LoginCheck(const std::string&)> check, QWidget* parent)
    : CalendarDialogBase(login_ctl::kDialog, "Login", ctx, parent), check_(std::move(check)) {
    using namespace calendar_ctl;
    QLabel* prompt = text_line(login_ctl::kPrompt);
    // One pass over both: a name or folder holding "%1" stays as typed.
    prompt->setText(QString::fromUtf8(login_text::kPrompt)
                        .arg(QString::fromStdString(user_name.empty() ? "the user" : user_name),
                             QString::fromStdString(calendar_dir)));
    prompt->setWordWrap(true);
    password_ = new QLineEdit(this);
    password_->setObjectName(QString::number(login_ctl::kPassword));
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(79);
    QLabel* label = framed_label("&Password");
    // The buddy gives the "&" of the label its effect: Alt+P moves the focus to the password
    // field.
    label->setBuddy(password_);
    QPushButton* ok = button("&Ok", kOk);
    ok->setDefault(true);
    QPushButton* cancel = button("&Cancel", kCancel);
    QPushButton* help = button("?", kHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(password_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    grid->addLayout(buttons, 2, 0, 1, 2);
    password_->setMinimumWidth(200);
    setMaximumWidth(480);
    password_->setFocus();

    connect(ok, &QPushButton::clicked, this, &LoginDialog::try_password);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void LoginDialog::try_password() {
    std::string typed = password_->text().toStdString();
    // The field is emptied at once: a wrong text is typed again, a right one is not kept.
    password_->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LoginCheck result = check_(typed);
    // Restored before the switch, so a message box does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    std::fill(typed.begin(), typed.end(), '\0');
    switch (result) {
        case LoginCheck::Right:
            accept();
            return;
        case LoginCheck::Wrong:
            message_box(this, login_text::kWrong, box_title("Error"), mb::kOk | mb::kIconStop);
            break;
        case LoginCheck::Unreadable:
            message_box(this, login_text::kUnreadable, box_title("Error"), mb::kOk | mb::kIconStop);
            break;
    }
    // Reached after Wrong and Unreadable alike: the field is empty again and takes the next try.
    password_->setFocus();
}

bool confirm_login(CalendarChoiceContext& ctx, const std::string& dir, QWidget* parent) {
    const CalendarDb db{*ctx.store, dir};
    if (login_need(db, kSetupUserId) == LoginNeed::None) return true;
    std::string description;
    names_of(db, kSetupUserId, nullptr, &description);
    // The lambda holds db by reference; db lives in this function's frame until exec has returned.
    LoginDialog dialog(
        ctx, short_name(description), dir,
        [&db](const std::string& typed) { return check_login(db, kSetupUserId, typed); }, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace varnola
