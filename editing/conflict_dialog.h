#pragma once
// Dialog 2028 "Conflict": a stored Schedule of one of the Resources overlaps the proposed one.
// It ends with 2 (Cancel), 1056 (Allow) or 1057 (AutoSchedule).

#include <QDialog>
#include <functional>
#include <string>

#include "dates/date_text.h"
#include "store/task_record.h"

namespace varnola {

class ConflictDialog : public QDialog {
    Q_OBJECT

  public:
    enum Id : int {
        kHeading = 1050,
        kCandidateGroup = 1064,
        kCandidateDescription = 1051,
        kCandidateStartDate = 1054,
        kCandidateStartTime = 1052,
        kCandidateStopDate = 1055,
        kCandidateStopTime = 1053,
        kProposedGroup = 1065,
        kProposedDescription = 1059,
        kProposedStartDate = 1060,
        kProposedStartTime = 1061,
        kProposedStopDate = 1062,
        kProposedStopTime = 1063,
        kAutoSchedule = 1057,
        kAllow = 1056,
        kCancel = 2,
        kHelp = 10,
    };

    // The candidate's description is shown as given (the caller has hidden a private one).
    ConflictDialog(const TaskRecord& candidate, const TaskRecord& proposed,
                   const std::string& resource_name, const RegionalSettings& rs,
                   QWidget* parent = nullptr);
    // Asked for by the "?" button.
    std::function<void()> on_help;
};

}  // namespace varnola
