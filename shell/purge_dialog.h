#pragma once
// The purge offer of the Exit command: dialog 2062 "Purge Done Activities" with the share of
// the user's Activities that are done, the date to purge till and the warning setting, and
// the purge it runs.
//
// Shift+Exit always opens it; a plain Exit opens it only when "PURGE QUERY" is 1 and the
// done share reaches "PURGE ON" (with at least one done Activity).

#include <QDialog>
#include <functional>

#include "dates/cal_types.h"
#include "store/activity_store.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace varnola {

class DateWnd;
class Profile;

class PurgeDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kText = 2070,
        kDisable = 2071,
        kWarn = 2072,
        kPercent = 2073,
        kDate = 2074,
        kPurgeNow = 1,
        kDoNotPurge = 2,
        kHelp = 10
    };
    // percent: the done share shown in the text; purge_on: the "PURGE ON" number.
    PurgeDialog(int percent, CalDate purge_till, int purge_on, std::function<void(int)> help,
                QWidget* parent = nullptr);

    // What the controls hold (read after either button).
    CalDate purge_till() const;
    bool disable_checked() const;
    int purge_on() const;  // the number field, or the number it opened with when left empty
    bool purge_now() const { return purge_now_; }

  private:
    DateWnd* date_;
    QRadioButton* disable_;
    QLineEdit* percent_;
    int opened_with_;
    bool purge_now_ = false;
};

// Everything the offer needs from the running program.
struct PurgeOfferEnv {
    ActivityContext ctx;
    Profile* varnola_ini = nullptr;
    CalDate today;
    std::function<int(QDialog&, int number)> run_modal;  // exec() when unset
    std::function<void(int)> help;
    QWidget* parent = nullptr;
};

// What the offer did.
enum class PurgeOutcome { NotOffered, NotPurged, Purged, Failed };

// Exit's purge step: counts the user's copies, opens dialog 2062 when it is due (see above),
// writes "PURGE ON" and "PURGE QUERY" ([DEFAULTS]) on either button, and with "&Purge Now"
// removes the user's done copies before the date chosen. *purged gets how many went.
PurgeOutcome offer_purge(const PurgeOfferEnv& env, bool shift, int* purged = nullptr);

}  // namespace varnola
