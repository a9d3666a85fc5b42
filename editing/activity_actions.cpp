/*
 * Carries out Done and Delete for an Activity picked from a list, together with the two dialogs
 * those actions may need. Both actions read the stored record again by its serial, ask the user
 * where a choice is needed, change the store and then have the views reloaded. They return 1 when
 * something changed and 0 when they refused, failed or were cancelled. Dialogs run through the
 * environment's own modal function if there is one, and their buttons carry numeric object names.
 */
#include "editing/activity_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "controls/look.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/resources.h"

namespace varnola {
namespace {

constexpr int kCancel = 2;
constexpr int kHelp = 10;
constexpr int kStringMultipleResources = 781;
constexpr int kStringRecurringDelete = 782;

// The id becomes the object name, so a button can be found by number whatever its caption. The
// parent owns the button.
QPushButton* button(QWidget* parent, const char* text, int id) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::number(id));
    return b;
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // descriptions and names are never rich text
    l->setWordWrap(true);
    return l;
}

void connect_help(QPushButton* help, const DialogEnv& env, int number) {
    // The help function is copied into the handler, which then does not depend on env still
    // existing at the click. Without a help function the click does nothing.
    QObject::connect(help, &QPushButton::clicked, help, [help = env.help, number] {
        if (help) help(number);
    });
}

int run_dialog(QDialog& d, int number, const DialogEnv& env) {
    // A supplied run_modal takes the place of exec, and its return value counts as the dialog's
    // result.
    return env.run_modal ? env.run_modal(d, number) : d.exec();
}

// Tries the user's own name, then the list of other resources, then the short name in the calendar
// directory. If none gives a name, the id itself is shown as eight hex digits, so 0x2A reads
// "0000002A" and the row is not left blank.
std::string holder_name(const ActivityEditing& e, uint32_t id) {
    if (id == e.ctx.user && !e.user_name.empty()) return e.user_name;
    for (const ResourceListEntry& r : e.env.others)
        if (r.id == id) return r.name;
    std::string name;
    if (e.ctx.store && short_name_of(CalendarDb{*e.ctx.store, e.ctx.calendar_dir}, id, name) &&
        !name.empty())
        return name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", unsigned(id));
    return buf;
}

void reload(const ActivityEditing& e) {
    if (e.hooks.reload_views) e.hooks.reload_views();
}

}  // namespace

DoneRepeatDialog::DoneRepeatDialog(const DialogEnv& env, QWidget* parent) : QDialog(parent) {
    setObjectName("2041");
    setWindowTitle("Varnola - Warning");
    auto* all = new QVBoxLayout(this);
    all->addWidget(plain_label("You are marking a Recurring Activity as Done.", this));
    all->addWidget(plain_label(
        "You can mark either the first one or all as Done. Please specify your choice.", this));
    auto* row = new QHBoxLayout;
    QPushButton* first = button(this, "Mark &First", kMarkFirst);
    QPushButton* every = button(this, "Mark &All", kMarkAll);
    QPushButton* cancel = button(this, "&Cancel", kCancel);
    QPushButton* help = button(this, "?", kHelp);
    // Return marks just the first occurrence, the smaller of the two changes.
    first->setDefault(true);
    row->addStretch();
    for (QPushButton* b : {first, every, cancel, help}) row->addWidget(b);
    all->addLayout(row);
    all->setSizeConstraint(QLayout::SetFixedSize);
    connect(first, &QPushButton::clicked, this, [this] {
        // The answer is stored before accept because ask_done_repeat reads it as soon as the
        // dialog has ended.
        answer_ = kFirst;
        accept();
    });
    connect(every, &QPushButton::clicked, this, [this] {
        answer_ = kAll;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect_help(help, env, 2041);
    apply_program_look(this);
}

int ask_done_repeat(QWidget* parent, const DialogEnv& env) {
    DoneRepeatDialog dialog(env, parent);
    // The stored answer counts only after Accepted, so Cancel, Escape or closing the window all
    // come back as kCancelled.
    if (run_dialog(dialog, 2041, env) != QDialog::Accepted) return DoneRepeatDialog::kCancelled;
    return dialog.answer();
}

MultiResourceDeleteDialog::MultiResourceDeleteDialog(const std::string& type,
                                                     const std::vector<CopyHolder>& holders,
                                                     const DialogEnv& env, QWidget* parent)
    : QDialog(parent) {
    setObjectName("2021");
    setWindowTitle("Varnola Warning");
    auto* all = new QVBoxLayout(this);
    // The type word goes in as text; the string is never used as a format.
    QString text = QString::fromStdString(load_string(kStringMultipleResources));
    text.replace("%s", QString::fromStdString(type));
    QLabel* label = plain_label(text, this);
    label->setObjectName(QString::number(kText));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMargin(4);
    label->setMinimumWidth(320);
    all->addWidget(label);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kList));
    // In this mode a click toggles one row and leaves the others as they are, without a modifier
    // key.
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    for (const CopyHolder& h : holders) {
        auto* item = new QListWidgetItem(QString::fromStdString(h.name), list_);
        // The id travels with the row, so holders with the same name stay distinct.
        item->setData(Qt::UserRole, QVariant::fromValue<uint>(h.id));
    }
    list_->setMinimumHeight(90);
    all->addWidget(list_);
    auto* row = new QHBoxLayout;
    QPushButton* every = button(this, "Delete &All", kDeleteAll);
    QPushButton* chosen = button(this, "Delete &Selection", kDeleteSelection);
    QPushButton* cancel = button(this, "&Cancel", kCancel);
    QPushButton* help = button(this, "?", kHelp);
    cancel->setDefault(true);  // Return alone deletes nothing
    for (QPushButton* b : {every, chosen, cancel, help}) row->addWidget(b);
    all->addLayout(row);
    all->setSizeConstraint(QLayout::SetFixedSize);
    connect(every, &QPushButton::clicked, this, [this] {
        choice_ = kAll;
        done(kAll);
    });
    connect(chosen, &QPushButton::clicked, this, [this] {
        // The list is rebuilt from the rows selected now. With none selected the choice is still
        // kSelection, and the caller then has no ids to delete.
        selected_.clear();
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected())
                selected_.push_back(list_->item(i)->data(Qt::UserRole).toUInt());
        choice_ = kSelection;
        done(kSelection);
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        choice_ = kCancelled;
        done(kCancelled);
    });
    connect_help(help, env, 2021);
    apply_program_look(this);
}

int done_listed_activity(ActivityEditing& e, const TaskRecord& occurrence) {
    ActivityDraft stored;
    // Only the serial is taken from the listed occurrence; the checks and the marking use the
    // stored record.
    if (!read_activity(e.ctx, occurrence.serial, stored, false)) return 0;
    // A done Activity has nothing more to mark; Done refuses silently.
    if (stored.record.is_done() || !is_known_kind(stored.record.kind)) return 0;
    // The default question goes into a copy of the context, which leaves the caller's context
    // unchanged. A question already set there takes precedence.
    ActivityContext ctx = e.ctx;
    if (!ctx.ask_done_repeat)
        ctx.ask_done_repeat = [&e](const TaskRecord&) { return ask_done_repeat(e.parent, e.env); };
    // If marking does not succeed, the views are not reloaded.
    if (!mark_done(ctx, stored.record, true)) return 0;
    reload(e);
    return 1;
}

int delete_listed_activity(ActivityEditing& e, const TaskRecord& occurrence) {
    ActivityDraft stored;
    if (!read_activity(e.ctx, occurrence.serial, stored, false)) return 0;
    const TaskRecord& r = stored.record;
    const std::string type = type_word(r.kind);
    // This question comes before any choice of holders, so a recurring Activity with copies can
    // bring up two dialogs. An answer other than Yes ends here with nothing deleted.
    if (r.repeats()) {
        QString text = QString::fromStdString(load_string(kStringRecurringDelete));
        text.replace("%s", QString::fromStdString(type));
        if (message_box(e.parent, text.toStdString(), "WARNING",
                        mb::kYesNo | mb::kIconExclamation) != mb::kAnswerYes)
            return 0;
    }
    int deleted = 0;
    // The list of holders is for the assigner of an Activity that has copies. Everyone else, and
    // an Activity without copies, goes straight to the single deletion.
    if (r.assigner != e.ctx.user || !group_has_copies(e.ctx, r)) {
        deleted = delete_activity(e.ctx, r.serial, true) == kDeleted ? 1 : 0;
    } else {
        std::vector<CopyHolder> holders;
        for (uint32_t id : group_resources(e.ctx, r)) holders.push_back({id, holder_name(e, id)});
        MultiResourceDeleteDialog dialog(type, holders, e.env, e.parent);
        run_dialog(dialog, 2021, e.env);
        // The result of run_dialog is not used, since choice() tells deleting everything from
        // deleting a selection. Any other choice leaves deleted at 0.
        if (dialog.choice() == MultiResourceDeleteDialog::kAll) {
            deleted = delete_group(e.ctx, r) ? 1 : 0;
        } else if (dialog.choice() == MultiResourceDeleteDialog::kSelection) {
            for (uint32_t id : dialog.selected_ids())
                if (delete_copy(e.ctx, id, r) == kDeleted) deleted = 1;
        }
    }
    if (deleted) reload(e);
    return deleted;
}

}  // namespace varnola
