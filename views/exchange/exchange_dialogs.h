#pragma once
// The Export (2042), Export Records (2043) and Import (2044) dialogs. Each edits a settings
// block given to it and hands it back after "&Ok".

#include <QDialog>
#include <functional>
#include <vector>

#include "exchange/text_export.h"
#include "exchange/text_import.h"
#include "store/resources.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace varnola {

class DateWnd;
class TimeWnd;

// Our refusal of an Other delimiter that is not one printable character.
inline constexpr char kBadDelimiterText[] =
    "The delimiter must be one printable character (not a blank line end or a letter of "
    "another alphabet).";

// What the dialogs need from around them.
struct ExchangeDialogEnv {
    std::function<void(int dialog)> help;                // "?"
    std::function<int(QDialog&, int number)> run_modal;  // nested dialogs; exec() when unset
    std::vector<ResourceListEntry> resources;            // every User and Resource, list order
    uint32_t user = kSetupUserId;
};

class ExportRecordsDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialog = 2043;
    enum Id : int {
        kOk = 1,
        kCancel = 2,
        kHelp = 10,
        kRange = 1138,
        kStartDate = 1139,
        kStartTime = 1140,
        kStopDate = 1141,
        kStopTime = 1142,
        kActivity = 1143,
        kSchedule = 1144,
        kToDo = 1145,
        kEvent = 1146,
        kResources = 1148,
        kFields = 1151,
        kCurrent = 1158,
        kDone = 1159,
        kSource = 1160,
    };
    // `with_fields` false hides the Fields list (the iCalendar export writes every field).
    ExportRecordsDialog(const ExportSettings& settings, const ExchangeDialogEnv& env,
                        QWidget* parent = nullptr, bool with_fields = true);
    const ExportSettings& settings() const { return settings_; }
    void accept() override;

  private:
    void fill_fields();
    ExportSettings settings_;
    DateWnd* start_date_;
    TimeWnd* start_time_;
    DateWnd* stop_date_;
    TimeWnd* stop_time_;
    QCheckBox* kinds_[3];
    QRadioButton* current_;
    QRadioButton* done_;
    QListWidget* resources_;
    QListWidget* fields_;
    std::vector<uint32_t> resource_ids_;
};

class ExportDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialog = 2042;
    enum Id : int {
        kOk = 1,
        kCancel = 2,
        kHelp = 10,
        kPathname = 1130,
        kComma = 1131,
        kTab = 1132,
        kSpace = 1133,
        kOther = 1134,
        kOtherChar = 1135,
        kRecords = 1137,
        kDelimiter = 1149,
        kDateProgram = 1153,
        kDateFormat = 1154,
        kTimeProgram = 1155,
        kTimeFormat = 1156,
        kIncludeType = 1157,
        kDateGroup = 2058,
        kTimeGroup = 2059,
    };
    ExportDialog(const ExportSettings& settings, const ExchangeDialogEnv& env,
                 QWidget* parent = nullptr);
    const ExportSettings& settings() const { return settings_; }
    void accept() override;

  private:
    void delimiter_changed();
    ExportSettings settings_;
    ExchangeDialogEnv env_;
    QLineEdit* path_;
    QButtonGroup* delimiters_;
    QLineEdit* other_;
    QRadioButton* date_format_;
    QRadioButton* time_format_;
    QRadioButton* date_program_;
    QRadioButton* time_program_;
    QCheckBox* include_type_;
};

class ImportDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialog = 2044;
    enum Id : int {
        kOk = 1,
        kCancel = 2,
        kHelp = 10,
        kComma = 1164,
        kSpace = 1165,
        kTab = 1166,
        kOther = 1167,
        kOtherChar = 1168,
        kPathname = 1169,
        kIgnoreConflicts = 1171,
        kEditBeforeWriting = 1172,
        kDelimiter = 1173,
        kFields = 1174,
        kReadFromFile = 1175,
        kPrompt = 1176,
        kActivityType = 1177,
        kDefaultSchedule = 1178,
        kDefaultToDo = 1179,
        kDefaultEvent = 1180,
        kBrowse = 1181,
        kStatus = 1182,
    };
    ImportDialog(const ImportSettings& settings, const ExchangeDialogEnv& env,
                 QWidget* parent = nullptr);
    const ImportSettings& settings() const { return settings_; }
    void accept() override;

  private:
    ImportSettings settings_;
    QLineEdit* path_;
    QButtonGroup* delimiters_;
    QLineEdit* other_;
    QButtonGroup* types_;
    QCheckBox* edit_;
    QCheckBox* ignore_;
    QListWidget* fields_;
};

// Our file dialog of the iCalendar commands (2611): a path with "Bro&wse...". For saving,
// an empty path is refused (2118) and an existing file is only replaced after "WARNING" 818;
// for opening, a missing file gives 840.
class IcalPathDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialog = 2611;
    enum Id : int { kOk = 1, kCancel = 2, kHelp = 10, kPathname = 1130, kBrowse = 1181 };
    IcalPathDialog(bool saving, const ExchangeDialogEnv& env, QWidget* parent = nullptr);
    std::string path() const { return path_text_; }
    void accept() override;

  private:
    bool saving_;
    QLineEdit* path_;
    std::string path_text_;
};

}  // namespace varnola
