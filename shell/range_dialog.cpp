/*
 * Asks for the range, kinds and people of an archive or delete run and starts that run from its OK
 * button. The constructor builds one set of controls for both modes and hides what the mode does
 * not use. accept() checks the archive path, gathers the controls into settings_ and passes them
 * to env_.run together with the progress label. The dialog closes when that call returns true;
 * otherwise it stays open with its entries, so OK can be pressed again.
 */
#include "shell/range_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/date_wnd.h"
#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/record_codec.h"

namespace varnola {
namespace {

constexpr int kStringArchiveCaption = 2043;
constexpr int kStringDeleteCaption = 2044;
constexpr const char* kRecoverableWarning =
    "The selected Activities will be removed. Edit > Undo can restore them until your next "
    "removal.";
// The check box text in Delete mode; Archive mode has its text in the code.
constexpr int kStringPrompt = 2046;
constexpr int kStringNoPath = 2041;
constexpr int kStringOverCalendar = 2151;

template <class W>
W* named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

}  // namespace

// env is moved into env_, so the body must read env_ and not the parameter. settings_ starts as a
// copy of initial, which keeps the fields that this mode does not show.
RangeDialog::RangeDialog(int mode, const RangeSettings& initial, Env env, QWidget* parent)
    : QDialog(parent), mode_(mode), env_(std::move(env)), settings_(initial) {
    setObjectName("2057");
    const bool archive = mode == kArchive;
    setWindowTitle(QString::fromStdString(
        load_string(archive ? kStringArchiveCaption : kStringDeleteCaption)));
    auto* all = new QVBoxLayout(this);

    auto* path_row = new QHBoxLayout;
    auto* path_label = named(new QLabel("&Archive Pathname", this), kPathLabel);
    path_ = named(new QLineEdit(this), kPath);
    path_->setMaxLength(kMaxPath);
    path_->setMinimumWidth(260);
    path_label->setBuddy(path_);
    path_row->addWidget(path_label);
    path_row->addWidget(path_);
    all->addLayout(path_row);
    // In Delete mode the path row is hidden and the field disabled as well; accept() then skips
    // the path checks.
    path_label->setVisible(archive);
    path_->setVisible(archive);
    path_->setEnabled(archive);

    // What a range delete removes is kept for Undo, so "cannot be recovered" (string 2045)
    // would be untrue.
    auto* warning = named(new QLabel(kRecoverableWarning, this), kWarning);
    warning->setWordWrap(true);
    warning->setTextFormat(Qt::PlainText);
    warning->setVisible(!archive);
    all->addWidget(warning);

    auto* middle = new QHBoxLayout;
    auto* range = named(new GroupBox3D(" &Range ", this), kRangeGroup);
    auto* range_lay = new QGridLayout(range);
    from_ = named(new DateWnd(range), kFrom);
    to_ = named(new DateWnd(range), kTo);
    from_->setMinimumSize(110, 24);
    to_->setMinimumSize(110, 24);
    // Both dates are set before the signals are connected, so the opening pair is shown as given,
    // without one date pulling the other.
    from_->set_date(initial.from);
    to_->set_date(initial.to);
    range_lay->addWidget(new QLabel("From", range), 0, 0);
    range_lay->addWidget(from_, 0, 1);
    range_lay->addWidget(new QLabel("To", range), 1, 0);
    range_lay->addWidget(to_, 1, 1);
    // From is never after To: the other date follows the one changed.
    connect(from_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (rec::date_number(d) > rec::date_number(to_->date())) to_->set_date(d);
    });
    connect(to_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (rec::date_number(from_->date()) > rec::date_number(d)) from_->set_date(d);
    });
    middle->addWidget(range);

    auto* type = named(new GroupBox3D(" Type ", this), kTypeGroup);
    auto* type_lay = new QVBoxLayout(type);
    const std::pair<int, const char*> boxes[] = {
        {kSchedule, "&Schedule"}, {kToDo, "&ToDo"}, {kEvent, "&Event"}};
    // Same order as boxes and kinds_: accept() turns kinds_[0], [1] and [2] back into these bits
    // by position, so a reordering must be made in all three places.
    const uint8_t bits[] = {TaskRecord::kKindSchedule, TaskRecord::kKindToDo,
                            TaskRecord::kKindEvent};
    for (int i = 0; i < 3; ++i) {
        kinds_[i] = named(new QCheckBox(boxes[i].second, type), boxes[i].first);
        kinds_[i]->setChecked(initial.kinds & bits[i]);
        type_lay->addWidget(kinds_[i]);
    }
    middle->addWidget(type);

    auto* people = new QVBoxLayout;
    auto* resources_label = named(new QLabel("Reso&urces", this), kResourcesLabel);
    resources_ = named(new QListWidget(this), kResources);
    resources_->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const ResourceListEntry& r : env_.everyone) {
        auto* item = new QListWidgetItem(QString::fromStdString(r.name), resources_);
        // The row carries the id, so accept() needs neither the name nor the row's position, and
        // two entries with the same name stay distinct.
        item->setData(Qt::UserRole, QVariant::fromValue<uint>(r.id));
        // Works because the item was created inside the list; an item that belongs to no list
        // ignores setSelected().
        if (r.id == env_.user) item->setSelected(true);
    }
    resources_label->setBuddy(resources_);
    resources_->setMinimumSize(140, 90);
    people->addWidget(resources_label);
    people->addWidget(resources_);
    // The list is filled even when it is not offered. An id of 0x20000001 has the top byte 0x20
    // and shows it; 0x10000001 hides it, and accept() then ignores the selected row.
    const bool offered = offers_resources(env_.user);
    resources_label->setVisible(offered);
    resources_->setVisible(offered);
    middle->addLayout(people);
    all->addLayout(middle);

    const QString check_text = archive ? QString("&Delete Archived Activities From Calendar")
                                       : QString::fromStdString(load_string(kStringPrompt));
    check_ = named(new QCheckBox(check_text, this), kCheck);
    // One check box stands for two settings: deleting what was archived, or prompting before
    // deletion. accept() writes back to the same one by mode.
    check_->setChecked(archive ? initial.delete_archived : initial.prompt);
    auto* check_row = new QHBoxLayout;
    check_row->addWidget(check_);
    check_row->addStretch();
    all->addLayout(check_row);

    progress_ = named(new QLabel(this), kProgress);
    progress_->setTextFormat(Qt::PlainText);
    progress_->setMinimumHeight(20);
    all->addWidget(progress_);

    auto* row = new QHBoxLayout;
    auto* ok = named(new QPushButton("&Ok", this), 1);
    auto* cancel = named(new QPushButton("&Cancel", this), 2);
    auto* help = named(new QPushButton("?", this), 10);
    ok->setDefault(true);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    all->addLayout(row);
    all->setSizeConstraint(QLayout::SetFixedSize);
    // Connected to the override, so that the checks and the run come before the dialog closes.
    connect(ok, &QPushButton::clicked, this, &RangeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (env_.help) env_.help(2057);
    });
    apply_program_look(this);
}

// A refused check returns before settings_ is touched and leaves the dialog open for a correction.
void RangeDialog::accept() {
    // Outer blanks are removed first, so a path made of spaces counts as empty.
    const std::string path = path_->text().trimmed().toStdString();
    if (mode_ == kArchive) {
        if (path.empty()) {
            message_box(this, load_string(kStringNoPath), box_title("Error"),
                        mb::kOk | mb::kIconStop);
            return;
        }
        // The same directory by identity, however it is spelt.
        if (same_directory(path, env_.calendar_dir)) {
            message_box(this, load_string(kStringOverCalendar), box_title("Error"),
                        mb::kOk | mb::kIconStop);
            return;
        }
        // The question is asked only when an archive is found there, and any answer but Yes keeps
        // the dialog open.
        if (archive_exists(path) &&
            message_box(this,
                        "An archive already exists in " + path + ".\nDo you want to replace it ?",
                        "WARNING", mb::kYesNo | mb::kIconExclamation) != mb::kAnswerYes)
            return;
    }
    settings_.from = from_->date();
    settings_.to = to_->date();
    // One bit for each ticked box: Schedule and Event ticked give those two bits, and no box
    // ticked gives 0.
    settings_.kinds = uint8_t((kinds_[0]->isChecked() ? TaskRecord::kKindSchedule : 0) |
                              (kinds_[1]->isChecked() ? TaskRecord::kKindToDo : 0) |
                              (kinds_[2]->isChecked() ? TaskRecord::kKindEvent : 0));
    if (mode_ == kArchive)
        settings_.delete_archived = check_->isChecked();
    else
        settings_.prompt = check_->isChecked();
    // accept() can run again after env_.run returned false; without the clear, the ids of the
    // earlier try would be added twice.
    settings_.resources.clear();
    if (offers_resources(env_.user)) {
        // Every selected row, by the id it keeps, however many.
        for (int i = 0; i < resources_->count(); ++i)
            if (resources_->item(i)->isSelected())
                settings_.resources.push_back(resources_->item(i)->data(Qt::UserRole).toUInt());
    }
    // The list is never passed on empty: with no row selected, or no list offered, the run is for
    // the user alone.
    if (settings_.resources.empty()) settings_.resources.push_back(env_.user);
    // Without a run function the dialog simply closes. QDialog::accept() is named in full because
    // a bare accept() would call this method again.
    if (!env_.run || env_.run(settings_, path, progress_)) QDialog::accept();
}

}  // namespace varnola
