#pragma once
// The dialogs of the Remote submenu: 2052 "Varnola Transaction Calendar" (check-out), 2050
// "Update", 2620 "Merge Preview" (every change a merge would write, each with a box to
// accept it) and 2621 "Check-outs" (the registry: who holds an offline copy).

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "sched/remote_calendar.h"
#include "store/checkout_registry.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varnola {

namespace remote_ctl {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 10;
constexpr int kUpdatePath = 1520;
constexpr int kDetect = 1521;
constexpr int kCheckoutPath = 1540;
constexpr int kPreviewList = 2622;
constexpr int kAcceptAll = 2623;
constexpr int kRejectAll = 2624;
constexpr int kCheckoutList = 2625;
constexpr int kRelease = 2626;
}  // namespace remote_ctl

// A dialog of ours with its number as object name, the program's look and the "?" button.
class RemoteDialogBase : public QDialog {
  public:
    RemoteDialogBase(int number, const QString& title, std::function<void(int)> show_help,
                     QWidget* parent);

  protected:
    QPushButton* button(const QString& text, int number);
    int number_;
    std::function<void(int)> show_help_;
};

// 2052: the directory of the new transaction calendar. OK runs `accept_path`, which shows
// its own messages and returns false to keep the dialog open.
class TransactionDialog final : public RemoteDialogBase {
  public:
    TransactionDialog(std::function<bool(const std::string&)> accept_path,
                      std::function<void(int)> show_help, QWidget* parent);
    std::string path() const;

  private:
    QLineEdit* path_;
};

// 2050: the directory to update from and "&Detect Conflicts" (checked at first).
class UpdateDialog final : public RemoteDialogBase {
  public:
    UpdateDialog(std::function<bool(const std::string&, bool)> accept_path,
                 std::function<void(int)> show_help, QWidget* parent);

  private:
    QLineEdit* path_;
    QCheckBox* detect_;
};

// 2620: one line per item of the plan, with an accept box for those that can be written.
// OK stores the boxes' states in the plan's items; Cancel leaves them.
// The dialog's property "items" lists each line as "N:accepted|rejected|shown:TEXT", one per
// line of text.
class MergePreviewDialog final : public RemoteDialogBase {
  public:
    MergePreviewDialog(MergePlan& plan, std::function<void(int)> show_help, QWidget* parent);

  private:
    void set_all(bool accepted);
    void publish();
    MergePlan& plan_;
    QListWidget* list_;
};

// 2621: the registry's entries. "&Release" (the holder's own entry, asked first) calls
// `release` and reloads through `load`.
class CheckoutsDialog final : public RemoteDialogBase {
  public:
    CheckoutsDialog(std::function<std::vector<CheckoutEntry>()> load,
                    std::function<bool(const CheckoutEntry&)> release,
                    std::function<std::string(const CheckoutEntry&)> describe, uint32_t user,
                    std::function<void(int)> show_help, QWidget* parent);

  private:
    void reload();
    std::function<std::vector<CheckoutEntry>()> load_;
    std::function<bool(const CheckoutEntry&)> release_;
    std::function<std::string(const CheckoutEntry&)> describe_;
    uint32_t user_;
    std::vector<CheckoutEntry> entries_;
    QListWidget* list_;
    QPushButton* release_button_;
};

}  // namespace varnola
