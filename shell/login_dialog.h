#pragma once
// The login prompt of the user set-up (the start, 1025/1524, Set Calendar): a small modal
// dialog that asks for the setup user's password when that user has one. The typed text only
// travels to the digest check; it is never logged, shown or kept after the dialog closes.

#include <functional>
#include <string>

#include "shell/calendar_dialogs.h"
#include "store/resources.h"

class QLabel;
class QLineEdit;

namespace varnola {

namespace login_ctl {
constexpr int kDialog = 2640;    // "Login"
constexpr int kPassword = 2641;  // the hidden-text field
constexpr int kPrompt = 2642;    // the line naming the user and the calendar
}  // namespace login_ctl

namespace login_text {
inline constexpr char kPrompt[] = "Type the password of %1 for the calendar %2.";
inline constexpr char kWrong[] = "The password is not correct !\nPlease retry.";
inline constexpr char kUnreadable[] =
    "The password could not be checked: the calendar's user file cannot be read.";
}  // namespace login_text

// 2640 "Login": one hidden-text field; "&Ok" checks it through `check` and closes only on
// the right password, a wrong one says so and asks again; "&Cancel" closes with 0.
class LoginDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    LoginDialog(CalendarChoiceContext& ctx, const std::string& user_name,
                const std::string& calendar_dir,
                std::function<LoginCheck(const std::string&)> check, QWidget* parent);

  private:
    void try_password();
    QLineEdit* password_;
    std::function<LoginCheck(const std::string&)> check_;
};

// Asks for the setup user's password of the calendar in dir when it has one (or when the
// record cannot be read to tell). True when nothing had to be asked or the right password
// was typed; false on Cancel.
bool confirm_login(CalendarChoiceContext& ctx, const std::string& dir, QWidget* parent);

}  // namespace varnola
