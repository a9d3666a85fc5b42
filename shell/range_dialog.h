#pragma once
// Dialog 2057 of the Archive (1560, mode 1) and Delete (1561, mode 2) commands: the archive
// path, the range, the kinds, the check box (delete archived / prompt before deletion), the
// Resources list for a user whose id has type bit 0x20, and the progress text.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "exchange/range_removal.h"
#include "store/resources.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace varnola {

class DateWnd;

class RangeDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kPath = 1620,
        kCheck = 1622,
        kResources = 1623,
        kFrom = 1624,
        kTo = 1625,
        kProgress = 1626,
        kSchedule = 1627,
        kToDo = 1628,
        kEvent = 1629,
        kWarning = 1630,
        kPathLabel = 1631,
        kRangeGroup = 1632,
        kTypeGroup = 1633,
        kResourcesLabel = 1634
    };
    enum Mode : int { kArchive = 1, kDelete = 2 };
    static constexpr int kMaxPath = 154;

    struct Env {
        std::string calendar_dir;
        uint32_t user = 0;
        std::vector<ResourceListEntry> everyone;  // Users and Resources, the list's rows
        std::function<void(int)> help;
        // Runs the operation once OK's checks passed; progress writes into the progress
        // text. True closes the dialog.
        std::function<bool(const RangeSettings&, const std::string& path, QLabel* progress)> run;
    };

    RangeDialog(int mode, const RangeSettings& initial, Env env, QWidget* parent = nullptr);
    void accept() override;

    // True when the Resources list is offered to this user (type bit 0x20 of the id's top
    // byte); otherwise the user alone is used.
    static bool offers_resources(uint32_t user) { return ((user >> 24) & 0x20) != 0; }

  private:
    int mode_;
    Env env_;
    RangeSettings settings_;
    QLineEdit* path_;
    QCheckBox* check_;
    QCheckBox* kinds_[3];  // Schedule, ToDo, Event
    DateWnd* from_;
    DateWnd* to_;
    QListWidget* resources_;
    QLabel* progress_;
};

}  // namespace varnola
