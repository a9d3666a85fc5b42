#pragma once
// The alarm dialog (2024, "Varnola - Alarm") that rings one alarm and offers a snooze, and
// the "Missed Alarms" dialog (2600) that lists the alarms whose moment passed while the
// program was not running.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dates/date_text.h"
#include "sched/alarm_engine.h"
#include "store/task_record.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTimer;

namespace varnola {

class AlarmDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kNumber = 2024;
    static constexpr int kTuneDelayMs = 500;
    enum Control : int {
        kDescription = 301,
        kAmount = 302,
        kUnit = 303,
        kSnooze = 304,
        kGroup = 305,
        kType = 306,
    };

    // `description` is what the user may see of it.
    AlarmDialog(const TaskRecord& rec, const std::string& description, QWidget* parent = nullptr);

    // Minutes to snooze by: 0 unless "&Snooze" is checked and the dialog was accepted.
    int64_t snooze() const;
    uint32_t serial() const { return serial_; }
    // Called once, 500 ms after the dialog opens.
    std::function<void()> on_tune;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    uint32_t serial_;
    QCheckBox* snooze_;
    QLineEdit* amount_;
    QComboBox* unit_;
    QTimer* tune_timer_;
    bool tune_started_ = false;
};

class MissedAlarmsDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kNumber = 2600;
    enum Control : int { kClose = 2, kList = 2601, kEdit = 2602 };

    // `viewer` is the current user (whose private texts stay visible to them).
    MissedAlarmsDialog(std::vector<FoundAlarm> alarms, const RegionalSettings& rs, uint32_t viewer,
                       QWidget* parent = nullptr);

    // "&Edit": the edit operation on the chosen occurrence.
    std::function<void(const TaskRecord& occurrence)> on_edit;
    // F1 and the help context while it is open.
    std::function<void(int context)> on_help;

    // One line of the list: date, time, type, description.
    static QString line_text(const FoundAlarm& a, const RegionalSettings& rs, uint32_t viewer);

  private:
    std::vector<FoundAlarm> alarms_;
    QListWidget* list_;
};

}  // namespace varnola
