#include "editing/conflict_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/group_box_3d.h"
#include "controls/look.h"

namespace varnola {
namespace {

// A value field: black on white, plain text whatever it holds.
QLabel* value_label(QWidget* parent, int id, const std::string& text) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::number(id));
    l->setTextFormat(Qt::PlainText);
    l->setText(QString::fromStdString(text));
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, kWhite);
    p.setColor(QPalette::WindowText, kBlack);
    l->setPalette(p);
    l->setMinimumWidth(90);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

struct Ids {
    int group, description, start_date, start_time, stop_date, stop_time;
};

GroupBox3D* schedule_group(QWidget* parent, const QString& title, const Ids& ids,
                           const TaskRecord& r, const RegionalSettings& rs) {
    auto* box = new GroupBox3D(title, parent);
    box->setObjectName(QString::number(ids.group));
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Description :", box), 0, 0);
    grid->addWidget(value_label(box, ids.description, r.description), 0, 1, 1, 3);
    grid->addWidget(new QLabel("Start Date :", box), 1, 0);
    grid->addWidget(value_label(box, ids.start_date, format_date(r.start_date, rs)), 1, 1);
    grid->addWidget(new QLabel("Start Time :", box), 1, 2);
    grid->addWidget(value_label(box, ids.start_time, format_time_seconds(r.start_time, rs)), 1, 3);
    grid->addWidget(new QLabel("Stop Date :", box), 2, 0);
    grid->addWidget(value_label(box, ids.stop_date, format_date(r.stop_date, rs)), 2, 1);
    grid->addWidget(new QLabel("Stop Time :", box), 2, 2);
    grid->addWidget(value_label(box, ids.stop_time, format_time_seconds(r.stop_time, rs)), 2, 3);
    return box;
}

}  // namespace

ConflictDialog::ConflictDialog(const TaskRecord& candidate, const TaskRecord& proposed,
                               const std::string& resource_name, const RegionalSettings& rs,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName("2028");
    setWindowTitle("Conflict");
    auto* heading = new QLabel(this);
    heading->setObjectName(QString::number(kHeading));
    heading->setTextFormat(Qt::PlainText);
    // Filled by appending: a name holding "%" is shown as it is.
    heading->setText(QString("Resource ") + QString::fromStdString(resource_name) +
                     " has a conflicting schedule!");

    auto* conflicting =
        schedule_group(this, " Conflicting Schedule ",
                       Ids{kCandidateGroup, kCandidateDescription, kCandidateStartDate,
                           kCandidateStartTime, kCandidateStopDate, kCandidateStopTime},
                       candidate, rs);
    auto* wanted = schedule_group(this, " Proposed Schedule ",
                                  Ids{kProposedGroup, kProposedDescription, kProposedStartDate,
                                      kProposedStartTime, kProposedStopDate, kProposedStopTime},
                                  proposed, rs);

    auto* buttons = new QHBoxLayout;
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        buttons->addWidget(b);
        return b;
    };
    for (auto [id, text] : {std::pair{int(kAutoSchedule), "Auto&Schedule"},
                            std::pair{int(kAllow), "&Allow"}, std::pair{int(kCancel), "&Cancel"}}) {
        QPushButton* b = button(id, text);
        connect(b, &QPushButton::clicked, this, [this, id = id] { done(id); });
    }
    QPushButton* cancel = findChild<QPushButton*>(QString::number(kCancel));
    cancel->setDefault(true);
    connect(button(kHelp, "?"), &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });

    auto* all = new QVBoxLayout(this);
    all->addWidget(heading);
    all->addWidget(conflicting);
    all->addWidget(wanted);
    all->addLayout(buttons);
    apply_program_look(this);
}

}  // namespace varnola
