/*
 * Builds the dialogs of the Remote submenu in code. Each constructor lays out its controls, gives
 * the fields, lists and buttons their numbers as object names and connects the buttons; the real
 * work is left to callbacks from the caller, so a dialog only gathers input and decides when to
 * close. The two path dialogs accept only once their callback agrees, the merge preview writes
 * into the caller's plan on Ok, and the check-outs dialog holds a copy of the registry's entries
 * that has to match its list row for row.
 */
#include "shell/remote_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/look.h"
#include "platform/prompter.h"

namespace varnola {

namespace {

QString id(int number) { return QString::number(number); }

// The leading stretch takes the spare width, so the buttons stand at the right edge in the order
// given. The row has no parent yet: the caller's addLayout hands it to the dialog's layout, which
// then owns it.
QHBoxLayout* button_row(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

QLineEdit* path_field(QWidget* parent, int number) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id(number));
    // The field itself cuts typed and pasted text at this length, so the callbacks get no longer
    // text from it.
    e->setMaxLength(int(kRemotePathLimit));
    e->setMinimumWidth(320);
    return e;
}

}  // namespace

RemoteDialogBase::RemoteDialogBase(int number, const QString& title,
                                   std::function<void(int)> show_help, QWidget* parent)
    : QDialog(parent), number_(number), show_help_(std::move(show_help)) {
    setObjectName(id(number));
    setWindowTitle(title);
    apply_program_look(this);
}

// Makes a numbered button and connects the two numbers that act alike in these dialogs: kHelp
// passes the dialog's own number to show_help_, kCancel rejects. A button with any other number
// comes back unconnected, and the caller has to connect it.
QPushButton* RemoteDialogBase::button(const QString& text, int number) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(id(number));
    // With auto-default on, a button that has the focus would take the Enter key from the one
    // marked with setDefault.
    b->setAutoDefault(false);
    apply_program_button_look(b);
    if (number == remote_ctl::kHelp)
        connect(b, &QPushButton::clicked, this, [this] {
            // show_help may be an empty function; "?" then does nothing.
            if (show_help_) show_help_(number_);
        });
    if (number == remote_ctl::kCancel) connect(b, &QPushButton::clicked, this, &QDialog::reject);
    return b;
}

// ---- 2052 -----------------------------------------------------------------------------------

TransactionDialog::TransactionDialog(std::function<bool(const std::string&)> accept_path,
                                     std::function<void(int)> show_help, QWidget* parent)
    : RemoteDialogBase(2052, "Varnola Transaction Calendar", std::move(show_help), parent) {
    using namespace remote_ctl;
    path_ = path_field(this, kCheckoutPath);
    auto* label = new QLabel("&Directory for Transaction Calendar", this);
    label->setTextFormat(Qt::PlainText);
    // QLabel treats "&D" as a mnemonic only in text that is not rich and with a buddy set; Alt+D
    // then moves the focus to the field.
    label->setBuddy(path_);
    QPushButton* ok = button("&Ok", kOk);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(path_);
    layout->addLayout(button_row({ok, button("&Cancel", kCancel), button("?", kHelp)}));
    path_->setFocus();
    // accept_path is captured by copy, because the constructor's parameter is gone by the time of
    // the click.
    connect(ok, &QPushButton::clicked, this, [this, accept_path] {
        if (accept_path(path())) accept();
    });
}

// Cuts the blanks on every call, so the callback and a caller asking after the dialog has closed
// read the same text: " /data/cal " gives "/data/cal".
std::string TransactionDialog::path() const { return path_->text().trimmed().toStdString(); }

// ---- 2050 -----------------------------------------------------------------------------------

UpdateDialog::UpdateDialog(std::function<bool(const std::string&, bool)> accept_path,
                           std::function<void(int)> show_help, QWidget* parent)
    : RemoteDialogBase(2050, "Update", std::move(show_help), parent) {
    using namespace remote_ctl;
    path_ = path_field(this, kUpdatePath);
    auto* label = new QLabel("&Pathname to update from", this);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(path_);
    detect_ = new QCheckBox("&Detect Conflicts", this);
    detect_->setObjectName(id(kDetect));
    detect_->setChecked(true);
    QPushButton* ok = button("&Ok", kOk);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(path_);
    layout->addWidget(detect_);
    layout->addLayout(button_row({ok, button("&Cancel", kCancel), button("?", kHelp)}));
    path_->setFocus();
    // The dialog has no accessor for its fields, so the callback must take all it needs here; path
    // and box are read at the click.
    connect(ok, &QPushButton::clicked, this, [this, accept_path] {
        if (accept_path(path_->text().trimmed().toStdString(), detect_->isChecked())) accept();
    });
}

// ---- 2620 -----------------------------------------------------------------------------------

MergePreviewDialog::MergePreviewDialog(MergePlan& plan, std::function<void(int)> show_help,
                                       QWidget* parent)
    : RemoteDialogBase(2620, "Merge Preview", std::move(show_help), parent), plan_(plan) {
    using namespace remote_ctl;
    list_ = new QListWidget(this);
    list_->setObjectName(id(kPreviewList));
    list_->setMinimumSize(720, 240);
    // Row N of the list stands for plan_.items[N]. set_all, publish and the Ok handler index by
    // row, so the list must not be sorted and the plan must not change while the dialog is open.
    for (const MergeItem& item : plan_.items) {
        auto* line = new QListWidgetItem(QString::fromStdString(item.text), list_);
        if (item.selectable) {
            line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            line->setCheckState(item.accepted ? Qt::Checked : Qt::Unchecked);
        } else {
            // No check state is set here: even Unchecked would make the list draw a box.
            line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    auto* summary = new QLabel(this);
    summary->setTextFormat(Qt::PlainText);
    summary->setText(plan_.items.empty()
                         ? QStringLiteral("Nothing to merge: the local calendar holds every "
                                          "change of the transaction calendar.")
                         : QStringLiteral("Checked lines are merged; nothing is written before "
                                          "Ok."));
    QPushButton* all = button("Accept &All", kAcceptAll);
    QPushButton* none = button("&Reject All", kRejectAll);
    QPushButton* ok = button("&Ok", kOk);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(button("&Cancel", kCancel));
    row->addWidget(button("?", kHelp));
    layout->addLayout(row);
    connect(all, &QPushButton::clicked, this, [this] { set_all(true); });
    connect(none, &QPushButton::clicked, this, [this] { set_all(false); });
    // Connected after the list is filled, so that filling it does not run publish for each line;
    // the constructor's own call below publishes the first state.
    connect(list_, &QListWidget::itemChanged, this, [this] { publish(); });
    // Until this click the choices live in the list alone. The plan is filled before accept(), so
    // it is up to date when the caller sees the dialog accepted.
    connect(ok, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < list_->count(); ++row) {
            MergeItem& item = plan_.items[size_t(row)];
            if (item.selectable) item.accepted = list_->item(row)->checkState() == Qt::Checked;
        }
        accept();
    });
    publish();
    list_->setFocus();
    if (list_->count() > 0) list_->setCurrentRow(0);
}

// Rows without a box are skipped, since setting a state would give them one.
void MergePreviewDialog::set_all(bool accepted) {
    for (int row = 0; row < list_->count(); ++row)
        if (plan_.items[size_t(row)].selectable)
            list_->item(row)->setCheckState(accepted ? Qt::Checked : Qt::Unchecked);
    publish();
}

// Rebuilds the whole property from the boxes and not from item.accepted, which keeps the old
// choice until Ok. Three lines A, B and C, the second unchecked and the third without a box, give
// "0:accepted:A", "1:rejected:B" and "2:shown:C".
void MergePreviewDialog::publish() {
    QStringList lines;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* line = list_->item(row);
        const char* state = !plan_.items[size_t(row)].selectable ? "shown"
                            : line->checkState() == Qt::Checked  ? "accepted"
                                                                 : "rejected";
        // State and text go in with one arg call, so a "%3" inside the state or a "%1" inside the
        // text is not taken for a placeholder.
        lines << QStringLiteral("%1:%2:%3").arg(row).arg(state, line->text());
    }
    setProperty("items", lines.join(QLatin1Char('\n')));
}

// ---- 2621 -----------------------------------------------------------------------------------

CheckoutsDialog::CheckoutsDialog(std::function<std::vector<CheckoutEntry>()> load,
                                 std::function<bool(const CheckoutEntry&)> release,
                                 std::function<std::string(const CheckoutEntry&)> describe,
                                 uint32_t user, std::function<void(int)> show_help, QWidget* parent)
    : RemoteDialogBase(2621, "Check-outs", std::move(show_help), parent),
      load_(std::move(load)),
      release_(std::move(release)),
      describe_(std::move(describe)),
      user_(user) {
    using namespace remote_ctl;
    list_ = new QListWidget(this);
    list_->setObjectName(id(kCheckoutList));
    list_->setMinimumSize(720, 180);
    auto* heading = new QLabel("Transaction calendars checked out of this calendar:", this);
    heading->setTextFormat(Qt::PlainText);
    release_button_ = button("&Release", kRelease);
    QPushButton* close = button("&Ok", kOk);
    close->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    row->addWidget(release_button_);
    row->addStretch();
    row->addWidget(close);
    row->addWidget(button("?", kHelp));
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Release is open to the holder of the row's entry while that entry is not yet released. The
    // range is checked because -1 means no current row, and because reload replaces entries_ while
    // the list still shows the old rows.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        release_button_->setEnabled(row >= 0 && row < int(entries_.size()) &&
                                    entries_[size_t(row)].user == user_ &&
                                    entries_[size_t(row)].state != CheckoutState::Released);
    });
    connect(release_button_, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        if (row < 0 || row >= int(entries_.size())) return;
        // A reference into entries_: it must not be used after reload(), which replaces the
        // vector.
        const CheckoutEntry& e = entries_[size_t(row)];
        const std::string question =
            "Release the transaction calendar in " + e.directory +
            " ?\nIts changes can then no longer be merged into this calendar.";
        if (message_box(this, question, "WARNING", mb::kYesNo | mb::kIconExclamation) !=
            mb::kAnswerYes)
            return;
        // The result is not needed here, as reload() asks load_ again either way and shows what
        // the registry then holds.
        release_(e);
        reload();
    });
    reload();
    list_->setFocus();
}

// Reads the entries afresh and keeps the cursor on the same row number, not on the same entry.
// With row 3 current and 3 entries left, the clamp gives row 2; at the first call the row is -1
// and becomes 0. Without entries no row is current and Release is disabled.
void CheckoutsDialog::reload() {
    entries_ = load_();
    // Has to be read before clear(), which drops the current row.
    const int keep = list_->currentRow();
    list_->clear();
    for (const CheckoutEntry& e : entries_) list_->addItem(QString::fromStdString(describe_(e)));
    if (!entries_.empty()) list_->setCurrentRow(std::clamp(keep, 0, int(entries_.size()) - 1));
    // Decided again here, so the button does not depend on which row signals clear() and
    // setCurrentRow() sent. The first test keeps -1 from being used as an index.
    release_button_->setEnabled(
        list_->currentRow() >= 0 && entries_[size_t(list_->currentRow())].user == user_ &&
        entries_[size_t(list_->currentRow())].state != CheckoutState::Released);
    QStringList lines;
    for (int row = 0; row < list_->count(); ++row) lines << list_->item(row)->text();
    setProperty("entries", lines.join(QLatin1Char('\n')));
}

}  // namespace varnola
