#pragma once
// The installer's windows. Every dialog's object name is its resource name (or number),
// every control's its control number.

#include <QDialog>
#include <QLineEdit>
#include <QPixmap>

#include "setup/install.h"

class QLabel;
class QPushButton;

namespace varnola::setup {

// Light grey grounds, black text, as every window of the installer.
void apply_grey_look(QWidget* w);
// Moves w so that it is centred over `over`, or over the screen when over is null.
void center_over(QWidget* w, const QWidget* over);
// The installer's icon ICONVE.
QPixmap installer_icon();

// An edit field with the sunken frame of grey, white and black lines.
class SunkenEdit : public QLineEdit {
  public:
    explicit SunkenEdit(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Message box 2048: text 1210, icon 1211, buttons 1500 to 1502.
class MessageDialog : public QDialog {
  public:
    MessageDialog(const MessageText& message, QWidget* parent);
};
// Shows the message modally over parent; returns kResultOk, kResultYes or kResultNo.
int show_message(QWidget* parent, const MessageText& message);

// "EXITMSG": the modeless progress dialog with status lines 105 and 106.
// The width a window needs for its title to show whole beside the frame's buttons.
int title_width(const QString& title, const QFont& font);

class ProgressDialog : public QDialog {
  public:
    explicit ProgressDialog(QWidget* parent);
    void set_lines(const QString& line105, const QString& line106);
    void set_line105(const QString& line105);
    bool stop_requested() const { return stop_; }
    // Whether the window has been drawn at least once.
    bool painted() const { return painted_; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    bool painted_ = false;
    QLabel* line105_;
    QLabel* line106_;
    bool stop_ = false;
};

// "INSERTDRIVE": asks for the medium holding source_name.
class InsertDiskDialog : public QDialog {
  public:
    InsertDiskDialog(const QString& source_name, const QString& source_path, QWidget* parent);
    // The edited path with a trailing slash; "~" and relative texts resolved.
    std::string source_path() const;
};

// "BYEMSG".
class ByeDialog : public QDialog {
  public:
    explicit ByeDialog(QWidget* parent);
};

// The dialogs' answers to the installation.
class DialogInstallUi : public InstallUi {
  public:
    explicit DialogInstallUi(QWidget* owner) : owner_(owner) {}
    ~DialogInstallUi() override;
    int message(Msg msg, const std::string& arg) override;
    void show_progress() override;
    void status(const std::string& line105, const std::string& line106) override;
    void status_line105(const std::string& line105) override;
    void pump() override;
    bool stop_requested() override;
    bool ask_diskette(const std::string& source_name, std::string& source_path) override;
    void close_progress() override;
    void goodbye() override;

  private:
    QWidget* owner_;
    ProgressDialog* progress_ = nullptr;
};

// "VSETUP": the install dialog. Ends with accept when the installation ran (whatever
// its outcome), with reject on Cancel.
class InstallDialog : public QDialog {
  public:
    // source_path: the first medium; settings_dir and menu: where the installation goes.
    InstallDialog(std::string source_path, std::string settings_dir, MenuFolders menu,
                  QWidget* parent = nullptr);
    InstallOutcome outcome() const { return outcome_; }
    static QString default_directory();

  private:
    void install();

    std::string source_path_, settings_dir_;
    MenuFolders menu_;
    SunkenEdit* directory_;
    QPushButton* install_;
    QPushButton* cancel_;
    InstallOutcome outcome_ = InstallOutcome::NotStarted;
};

}  // namespace varnola::setup
