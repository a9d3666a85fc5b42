/*
 * Offers to purge done activities on exit, and runs the purge when the user agrees. offer_purge
 * reads the stored defaults, counts the done share and decides whether the dialog is due.
 * PurgeDialog merely collects choices: its controls are read after it closes, while the object
 * still exists. The warning settings are written before the purge starts, so they are kept
 * whichever button was used and however the purge ends.
 */
#include "shell/purge_dialog.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/date_wnd.h"
#include "controls/look.h"
#include "dates/caldate.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "shell/settings.h"
#include "store/done_purge.h"

namespace varnola {
namespace {

// The text must carry a "%d" where the percentage goes.
constexpr int kStringPurgeText = 2161;

// Names a control by its number in decimal, so kDate is found as "2074", and returns the same
// typed pointer so the call can wrap a new expression.
template <class W>
W* named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

}  // namespace

PurgeDialog::PurgeDialog(int percent, CalDate purge_till, int purge_on,
                         std::function<void(int)> help, QWidget* parent)
    : QDialog(parent), opened_with_(purge_on) {
    setObjectName("2062");
    setWindowTitle("Purge Done Activities");
    auto* all = new QVBoxLayout(this);
    // The number goes into the text; the text is never used as a format.
    QString text = QString::fromStdString(load_string(kStringPurgeText));
    text.replace("%d", QString::number(percent));
    auto* label = named(new QLabel(text, this), kText);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(380);
    all->addWidget(label);

    auto* date_row = new QHBoxLayout;
    auto* date_label = new QLabel("Purge till &Date", this);
    date_ = named(new DateWnd(this), kDate);
    date_->setMinimumSize(110, 24);
    date_->set_date(purge_till);
    date_label->setBuddy(date_);
    date_row->addWidget(date_label);
    date_row->addWidget(date_);
    date_row->addStretch();
    all->addLayout(date_row);

    // Both radio buttons have the dialog as parent, which makes them exclude each other without a
    // button group. Giving one another parent would break that.
    disable_ = named(new QRadioButton("&Disable this warning", this), kDisable);
    auto* warn = named(new QRadioButton("&Warn only if done activities become", this), kWarn);
    // Checked whatever the stored setting is, so a user who touches neither radio button stores
    // the query as on.
    warn->setChecked(true);
    // In a row of their own width: a click anywhere on a radio button's text reaches it.
    auto* disable_row = new QHBoxLayout;
    disable_row->addWidget(disable_);
    disable_row->addStretch();
    all->addLayout(disable_row);
    auto* warn_row = new QHBoxLayout;
    percent_ = named(new QLineEdit(QString::number(purge_on), this), kPercent);
    percent_->setValidator(new QIntValidator(0, 100, percent_));
    percent_->setMaxLength(3);
    percent_->setFixedWidth(40);
    warn_row->addWidget(warn);
    warn_row->addWidget(percent_);
    warn_row->addWidget(new QLabel("%", this));
    warn_row->addWidget(new QLabel("of total Activities for me.", this));
    warn_row->addStretch();
    all->addLayout(warn_row);

    auto* buttons = new QHBoxLayout;
    auto* now = named(new QPushButton("&Purge Now", this), kPurgeNow);
    auto* not_now = named(new QPushButton("Do &Not Purge", this), kDoNotPurge);
    auto* help_button = named(new QPushButton("?", this), kHelp);
    not_now->setDefault(true);  // Return alone removes nothing
    buttons->addStretch();
    buttons->addWidget(now);
    buttons->addWidget(not_now);
    buttons->addWidget(help_button);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);
    connect(now, &QPushButton::clicked, this, [this] {
        // Set before accept() ends the modal loop, because offer_purge tells the two buttons apart
        // by this flag and not by the dialog's result.
        purge_now_ = true;
        accept();
    });
    connect(not_now, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_button, &QPushButton::clicked, this, [help] {
        if (help) help(2062);
    });
    apply_program_look(this);
}

CalDate PurgeDialog::purge_till() const { return date_->date(); }
bool PurgeDialog::disable_checked() const { return disable_->isChecked(); }
// An empty field does not convert, so the opening number stands: opened with 50 and cleared, it
// returns 50; with "30" typed, it returns 30.
int PurgeDialog::purge_on() const {
    bool ok = false;
    const int n = percent_->text().toInt(&ok);
    return ok ? n : opened_with_;
}

PurgeOutcome offer_purge(const PurgeOfferEnv& env, bool shift, int* purged) {
    // Cleared first, so the early returns and a failed purge all report 0.
    if (purged) *purged = 0;
    const PurgeDefaults defaults =
        env.varnola_ini ? read_purge_defaults(env.varnola_ini->load()) : PurgeDefaults{};
    DoneShare share;
    // A failed count ends a plain Exit's offer quietly, but with Shift the dialog opens all the
    // same, on whatever share holds.
    if (!count_done_share(env.ctx, share) && !shift) return PurgeOutcome::NotOffered;
    // The limit is inclusive: 50 percent done meets a limit of 50. The done > 0 test matters for a
    // limit of 0, which an empty calendar would otherwise reach.
    const bool due = defaults.query && share.done > 0 && share.percent() >= defaults.age_limit;
    if (!shift && !due) return PurgeOutcome::NotOffered;

    // The proposed date is a week back: on 15 March the dialog starts with 8 March.
    PurgeDialog dialog(share.percent(), date_plus_days(env.today, -7), defaults.age_limit, env.help,
                       env.parent);
    if (env.run_modal)
        env.run_modal(dialog, 2062);
    else
        dialog.exec();
    if (env.varnola_ini) {
        PurgeDefaults chosen;
        chosen.age_limit = dialog.purge_on();
        chosen.query = !dialog.disable_checked();
        write_purge_defaults(*env.varnola_ini, chosen);
    }
    if (!dialog.purge_now()) return PurgeOutcome::NotPurged;
    // A negative result means failure. Zero still counts as Purged, with nothing removed.
    const int n = purge_done(env.ctx, dialog.purge_till());
    if (n < 0) return PurgeOutcome::Failed;
    if (purged) *purged = n;
    return PurgeOutcome::Purged;
}

}  // namespace varnola
