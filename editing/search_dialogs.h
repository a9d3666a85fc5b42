#pragma once
// The Search command (1527): the Search dialog (2038) that sets the text, range, kinds and
// fields; the Match Found dialog (2047) that lists the matches and opens one for editing.

#include <QDialog>
#include <functional>
#include <vector>

#include "dates/date_text.h"
#include "editing/activity_editing.h"
#include "sched/search.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace varnola {

class DateWnd;

class SearchDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kFind = 1080,
        kIgnoreCase = 1081,
        kKindsGroup = 1083,
        kToDos = 1084,
        kEvents = 1085,
        kSchedules = 1086,
        kRangeGroup = 1087,
        kStart = 1088,
        kStop = 1089,
        kFieldsGroup = 1090,
        kNotes = 1091,
        kDescriptions = 1092
    };
    static constexpr int kMaxFindCharacters = 199;
    SearchDialog(const SearchSettings& initial, const DialogEnv& env, QWidget* parent = nullptr);
    // After "&Ok": what the controls hold.
    const SearchSettings& settings() const { return settings_; }

    void accept() override;  // refuses an empty text (string 2162) and stays open

  private:
    SearchSettings settings_;
    QLineEdit* find_;
    QCheckBox* ignore_case_;
    QCheckBox* kinds_[3];  // Schedules, ToDos, Events
    QCheckBox* descriptions_;
    QCheckBox* notes_;
    DateWnd* start_;
    DateWnd* stop_;
};

// One list line: "%s\t%s\t%s" of the start date, the start time and the description.
QString match_line(const SearchMatch& m, const RegionalSettings& rs);

class MatchFoundDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int { kFoundText = 101, kHeading = 105, kList = 1360, kEdit = 1361 };
    // edit: opens the match's Activity for editing (the dialog stays open).
    MatchFoundDialog(std::vector<SearchMatch> matches, const RegionalSettings& rs,
                     std::function<void(const SearchMatch&)> edit, const DialogEnv& env,
                     QWidget* parent = nullptr);

  private:
    void edit_current();
    std::vector<SearchMatch> matches_;
    std::function<void(const SearchMatch&)> edit_;
    QListWidget* list_;
};

// The whole command: the Search dialog (from `settings`, which gets what was confirmed), the
// scan, string 846 when nothing matched, else the Match Found dialog whose Edit opens the
// Activity through open_activity_for_editing. Returns 1.
int search_activities(ActivityEditing& editing, SearchSettings& settings,
                      const RegionalSettings& rs);

}  // namespace varnola
