#pragma once
// Dialog 5000 "Varnola Configuration": working hours, working week, the Activity types the
// lists show, the default ToDo priority and whether Activity dialogs open with their notes.
// It edits the user's config record in memory, and only when closed with "&Ok".

#include <QDialog>
#include <array>
#include <functional>

#include "store/user_config_record.h"

class QCheckBox;
class QRadioButton;

namespace varnola {

class TimeSelBar;
class TimeWnd;

enum class ConfigControl : int {
    Ok = 1,
    Cancel = 2,
    Defaults = 1302,
    Priority = 1303,
    PriorityA = 1304,
    PriorityB = 1305,
    PriorityC = 1306,
    Show = 1307,
    ShowToDos = 1308,
    ShowSchedules = 1309,
    From = 1310,
    To = 1311,
    Bar = 1312,
    WorkWeek = 1314,
    Sunday = 1315,  // Monday to Saturday are 1316 to 1321
    Help = 1322,
    WorkHours = 1323,
    ShowEvents = 1324,
    NewPrivate = 1325,
    ShowNotes = 1326,
    ShowAssigned = 1327,
    Keys = 1330,
};

class ConfigDialog : public QDialog {
    Q_OBJECT
    // The working band on the bar as "start-stop" in minutes of the day.
    Q_PROPERTY(QString band READ band_text)

  public:
    static constexpr int kNumber = 5000;
    // The working-hours bar of this dialog is always drawn in cyan.
    static constexpr QRgb kBarColour = 0xFF00FFFF;

    // REQUIRES: record outlives the dialog. help sends 1124 to the main window; keys opens
    // the function-key dialog, whose own buttons decide about the bindings.
    ConfigDialog(UserConfigRecord& record, std::function<void()> help, std::function<void()> keys,
                 QWidget* parent);

    // "&Ok": the record takes what the dialog shows. Bit 0 of the dialog defaults (new
    // Activities private) has no box here and is kept; of the display flags only the three
    // bars' bits are kept.
    void store();
    QString band_text() const;

  private:
    UserConfigRecord& rec_;
    TimeWnd* from_;
    TimeWnd* to_;
    TimeSelBar* bar_;
    std::array<QCheckBox*, 7> days_{};  // Sunday first
    QCheckBox* todos_;
    QCheckBox* schedules_;
    QCheckBox* events_;
    QCheckBox* assigned_;
    std::array<QRadioButton*, 3> priorities_{};  // A, B, C
    QCheckBox* notes_;
    QCheckBox* private_;  // 1325: new Activities private (bit 0 of offset 69)
};

}  // namespace varnola
