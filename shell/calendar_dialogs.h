#pragma once
// The dialogs that decide which calendar the program works on: "No Calendar !" (2058), the
// two "Use Calendar" dialogs (2046 list, 2018 combo), "Search Drives" (2049), QuickSetup
// (2007), and the password dialog (2020). The work they start (checking, creating and
// recording calendars) is the calendar set's; these are its faces.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "store/calendar_files.h"
#include "store/calendar_set.h"
#include "store/calendar_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varnola {

class ElidedLine;
class TabStopDelegate;

class HelpContextStack;
class RecordStore;
class Profile;
struct UserConfigRecord;

// What the dialogs need of the running program.
struct CalendarChoiceContext {
    RecordStore* store = nullptr;
    Profile* varnola_ini = nullptr;
    // The calendar in use (dir empty: none). Attach and QuickSetup update it.
    CalendarEntry current;
    // The user config record held in memory. QuickSetup gives the new calendar's user the
    // defaults and replaces this record only when the new calendar replaced the one in use.
    UserConfigRecord* user_config = nullptr;
    // The current user's name, offered by QuickSetup (empty: none).
    std::string user_name;
    HelpContextStack* help_stack = nullptr;
    // Opens the help page of a context number (may be empty).
    std::function<void(int)> show_help;
    // The filesystems offered by Search Drives; the mounted ones unless a test says otherwise.
    std::function<std::vector<SearchRoot>()> roots = [] { return search_roots(); };
    // Set when a QuickSetup replaced the calendar in use: the caller reloads the views.
    bool replaced_current = false;
};

// Control numbers of these dialogs. Buttons the dialogs share keep the numbers the program's
// other dialogs use for them (1 Ok, 2 Cancel, 10 help).
namespace calendar_ctl {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 10;
constexpr int kQuickSetup = 1206;  // "QuickSetup..." buttons
constexpr int kAttach = 1207;      // "Attach..." of No Calendar
constexpr int kFind = 1208;        // "&Find..."
constexpr int kStore = 1209;       // "S&tore"
constexpr int kSelectAll = 1213;   // "&Select All" of Search Drives
// Use Calendar (list)
constexpr int kCalendarList = 1202;
constexpr int kListLine1 = 1204;
constexpr int kListLine2 = 1205;
// Use Calendar (combo)
constexpr int kCalendarCombo = 615;
constexpr int kComboLine1 = 618;
constexpr int kComboLine2 = 619;
// Search Drives
constexpr int kDriveList = 1510;
// QuickSetup
constexpr int kSetupDirectory = 851;
constexpr int kSetupUserName = 853;
constexpr int kSetupCalendarName = 858;
// Password
constexpr int kOldPassword = 107;
constexpr int kNewPassword = 110;
constexpr int kConfirmPassword = 113;
}  // namespace calendar_ctl

// Texts of these dialogs.
namespace calendar_dialog_text {
inline constexpr char kNoneListed1[] = "No calendars are listed in the initialisation file";
inline constexpr char kNoneListed2[] = "You must do a \"QuickInstall\" or \"Find\" to continue.";
inline constexpr char kFoundCount[] = "%d calendars found.";
inline constexpr char kSelectFound[] = "Select a calendar from the above list.";
inline constexpr char kNotConfirmed[] = "The new password was not confirmed !\nPlease retry.";
}  // namespace calendar_dialog_text

// The folder QuickSetup offers first: $XDG_DATA_HOME/varnola/DATA (~/.local/share/varnola/DATA).
std::string default_calendar_dir();

// A dialog of the program's look, pushing its number as help context while it is open.
class CalendarDialogBase : public QDialog {
    Q_OBJECT
  public:
    CalendarDialogBase(int number, const QString& title, CalendarChoiceContext& ctx,
                       QWidget* parent);
    int exec() override;

  protected:
    // F1 asks for the dialog's help page, as its "?" does. Once the main window exists its
    // key handling answers F1 first; before it (the start-up dialogs) the dialog answers.
    void keyPressEvent(QKeyEvent* e) override;
    QLabel* framed_label(const QString& text);
    // An empty line of plain text, filled later.
    QLabel* text_line(int id);
    // The same for a line that may show a long path: it elides instead of widening the dialog.
    ElidedLine* elided_line(int id);
    QPushButton* button(const QString& text, int id);
    CalendarChoiceContext& ctx_;
    int number_;
};

// 2049 "Search Drives": the filesystems to search and the Store flag.
class SearchDrivesDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    SearchDrivesDialog(CalendarChoiceContext& ctx, bool store, QWidget* parent);
    // The mount points chosen on "&Ok".
    const std::vector<std::string>& chosen() const { return chosen_; }
    bool store() const;

  private:
    std::vector<SearchRoot> roots_;
    std::vector<std::string> chosen_;
    QListWidget* list_;
    QCheckBox* store_;
};

// 2007 "Varnola QuickSetup": creates a new calendar.
class QuickSetupDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    QuickSetupDialog(CalendarChoiceContext& ctx, QWidget* parent);

  private:
    void set_up();
    QLineEdit* dir_;
    QLineEdit* calendar_name_;
    QLineEdit* user_name_;
};

// Runs QuickSetup; 1 when a calendar was set up. On success ctx.current is the calendar
// CURRENT PATH now names when it replaced the one in use, and stays otherwise.
int run_quick_setup(CalendarChoiceContext& ctx, QWidget* parent);

// 2046 "Use Calendar" (list), opened by "Attach..." of No Calendar.
class UseCalendarListDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    UseCalendarListDialog(CalendarChoiceContext& ctx, bool store, QWidget* parent);
    // The entry chosen on "&Ok" or a double click.
    const CalendarEntry& chosen() const { return chosen_; }
    bool store() const;
    bool searching() const { return searching_; }

  protected:
    void reject() override;

  private:
    void fill();
    void take_selected();
    void find();
    void quick_setup();

    QListWidget* list_;
    TabStopDelegate* columns_;
    ElidedLine* line1_;
    ElidedLine* line2_;
    QCheckBox* store_;
    QPushButton* ok_;
    QPushButton* find_;
    QPushButton* setup_;
    QPushButton* help_;
    CalendarEntry chosen_;
    bool searching_ = false;
    bool cancel_requested_ = false;
};

// 2018 "Use Calendar" (combo), command 1525 "&Set Calendar...".
class UseCalendarComboDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    UseCalendarComboDialog(CalendarChoiceContext& ctx, QWidget* parent);
    const CalendarEntry& chosen() const { return chosen_; }
    bool searching() const { return searching_; }

  protected:
    void reject() override;

  private:
    void fill();
    void take_selected();
    void find();

    QComboBox* combo_;
    ElidedLine* line1_;
    ElidedLine* line2_;
    QPushButton* ok_;
    QPushButton* find_;
    QPushButton* setup_;
    QPushButton* help_;
    CalendarEntry chosen_;
    bool searching_ = false;
    bool cancel_requested_ = false;
};

// 2058 "No Calendar !": QuickSetup or attach; 1 when a calendar is now current.
class NoCalendarDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    NoCalendarDialog(CalendarChoiceContext& ctx, QWidget* parent);
};

// Attaches the calendar chosen in 2046: SETUPS gets dir = dir, CURRENT PATH/PATH = dir, and
// it becomes ctx.current. False (after a message) when the
// directory cannot be recorded.
bool attach_calendar(CalendarChoiceContext& ctx, const CalendarEntry& chosen);

// 2020 "Password": old, new and confirmed new password.
class PasswordDialog : public CalendarDialogBase {
    Q_OBJECT
  public:
    PasswordDialog(CalendarChoiceContext& ctx, QWidget* parent);
    std::string old_password() const;
    std::string new_password() const;

  private:
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
};

}  // namespace varnola
