#include "editing/search_dialogs.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "controls/date_wnd.h"
#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/record_codec.h"

namespace varnola {
namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 10;
constexpr int kStringEmptySearch = 2162;
constexpr int kStringNoMatch = 846;

template <class W>
W* named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

QHBoxLayout* buttons(QDialog* d, int number, const DialogEnv& env,
                     std::initializer_list<std::pair<int, const char*>> list) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (auto [id, text] : list) {
        auto* b = named(new QPushButton(QString::fromUtf8(text), d), id);
        row->addWidget(b);
        if (id == kHelp)
            QObject::connect(b, &QPushButton::clicked, d, [help = env.help, number] {
                if (help) help(number);
            });
        else if (id == kCancel)
            QObject::connect(b, &QPushButton::clicked, d, &QDialog::reject);
    }
    return row;
}

// Draws a line's tab-separated parts at tab stops one date text (and a gap) apart, the last
// part running to the right edge.
class TabStopDelegate : public QStyledItemDelegate {
  public:
    TabStopDelegate(int stop, QObject* parent) : QStyledItemDelegate(parent), stop_(stop) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        p->save();
        p->setPen(o.state & QStyle::State_Selected ? o.palette.highlightedText().color()
                                                   : o.palette.text().color());
        const QStringList parts = text.split('\t');
        QRect r = o.rect.adjusted(2, 0, 0, 0);
        for (int i = 0; i < parts.size(); ++i) {
            const int left = r.left() + i * stop_;
            const int right = i + 1 < parts.size() ? left + stop_ - 4 : r.right();
            p->drawText(QRect(left, r.top(), right - left, r.height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, parts[i]);
        }
        p->restore();
    }

  private:
    int stop_;
};

}  // namespace

SearchDialog::SearchDialog(const SearchSettings& initial, const DialogEnv& env, QWidget* parent)
    : QDialog(parent), settings_(initial) {
    setObjectName("2038");
    setWindowTitle("Search");
    auto* grid = new QGridLayout(this);
    auto* find_label = new QLabel("&Find", this);
    find_ = named(new QLineEdit(QString::fromStdString(initial.text), this), kFind);
    find_->setMaxLength(kMaxFindCharacters);
    find_->setMinimumWidth(260);
    find_label->setBuddy(find_);
    grid->addWidget(find_label, 0, 0);
    grid->addWidget(find_, 0, 1, 1, 2);

    auto* kinds = named(new GroupBox3D(" Record type ", this), kKindsGroup);
    auto* kinds_lay = new QVBoxLayout(kinds);
    const std::pair<int, const char*> kind_boxes[] = {
        {kSchedules, "&Schedules"}, {kToDos, "&Todos"}, {kEvents, "&Events"}};
    const uint8_t kind_bits[] = {TaskRecord::kKindSchedule, TaskRecord::kKindToDo,
                                 TaskRecord::kKindEvent};
    for (int i = 0; i < 3; ++i) {
        kinds_[i] = named(new QCheckBox(kind_boxes[i].second, kinds), kind_boxes[i].first);
        kinds_[i]->setChecked(initial.kinds & kind_bits[i]);
        kinds_lay->addWidget(kinds_[i]);
    }
    grid->addWidget(kinds, 1, 0);

    auto* range = named(new GroupBox3D(" Date Range ", this), kRangeGroup);
    auto* range_lay = new QGridLayout(range);
    start_ = named(new DateWnd(range), kStart);
    stop_ = named(new DateWnd(range), kStop);
    start_->setMinimumSize(110, 24);
    stop_->setMinimumSize(110, 24);
    start_->set_date(initial.from);
    stop_->set_date(initial.to);
    auto* start_label = new QLabel("Sta&rt", range);
    auto* stop_label = new QLabel("Sto&p", range);
    start_label->setBuddy(start_);
    stop_label->setBuddy(stop_);
    range_lay->addWidget(start_label, 0, 0);
    range_lay->addWidget(start_, 0, 1);
    range_lay->addWidget(stop_label, 1, 0);
    range_lay->addWidget(stop_, 1, 1);
    // The range never runs backwards: the other date follows the one changed.
    connect(start_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (rec::date_number(d) > rec::date_number(stop_->date())) stop_->set_date(d);
    });
    connect(stop_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (rec::date_number(start_->date()) > rec::date_number(d)) start_->set_date(d);
    });
    grid->addWidget(range, 1, 1);

    auto* fields = named(new GroupBox3D(" Search Fields ", this), kFieldsGroup);
    auto* fields_lay = new QVBoxLayout(fields);
    descriptions_ = named(new QCheckBox("&Description", fields), kDescriptions);
    notes_ = named(new QCheckBox("&Notes", fields), kNotes);
    descriptions_->setChecked(initial.options & kSearchDescriptions);
    notes_->setChecked(initial.options & kSearchNotes);
    fields_lay->addWidget(descriptions_);
    fields_lay->addWidget(notes_);
    grid->addWidget(fields, 1, 2);

    ignore_case_ = named(new QCheckBox("&Ignore case", this), kIgnoreCase);
    ignore_case_->setChecked(initial.options & kSearchIgnoreCase);
    grid->addWidget(ignore_case_, 2, 0, 1, 1);

    QHBoxLayout* row = buttons(this, 2038, env, {{kOk, "&Ok"}, {kCancel, "&Cancel"}, {kHelp, "?"}});
    auto* ok = findChild<QPushButton*>(QString::number(kOk));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SearchDialog::accept);
    grid->addLayout(row, 3, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    apply_program_look(this);
}

void SearchDialog::accept() {
    if (find_->text().isEmpty()) {
        message_box(this, load_string(kStringEmptySearch), "Error", mb::kOk | mb::kIconStop);
        find_->setFocus();
        return;
    }
    settings_.text = find_->text().toStdString();
    settings_.from = start_->date();
    settings_.to = stop_->date();
    settings_.kinds = uint8_t((kinds_[0]->isChecked() ? TaskRecord::kKindSchedule : 0) |
                              (kinds_[1]->isChecked() ? TaskRecord::kKindToDo : 0) |
                              (kinds_[2]->isChecked() ? TaskRecord::kKindEvent : 0));
    settings_.options = uint8_t((ignore_case_->isChecked() ? kSearchIgnoreCase : 0) |
                                (descriptions_->isChecked() ? kSearchDescriptions : 0) |
                                (notes_->isChecked() ? kSearchNotes : 0));
    QDialog::accept();
}

QString match_line(const SearchMatch& m, const RegionalSettings& rs) {
    return QString::fromStdString(format_date(m.start_date, rs)) + '\t' +
           QString::fromStdString(format_time(m.start_time, rs)) + '\t' +
           QString::fromStdString(m.description);
}

MatchFoundDialog::MatchFoundDialog(std::vector<SearchMatch> matches, const RegionalSettings& rs,
                                   std::function<void(const SearchMatch&)> edit,
                                   const DialogEnv& env, QWidget* parent)
    : QDialog(parent), matches_(std::move(matches)), edit_(std::move(edit)) {
    setObjectName("2047");
    setWindowTitle("Match Found");
    auto* all = new QVBoxLayout(this);
    auto* found = named(new QLabel("Found records ", this), kFoundText);
    all->addWidget(found);
    auto* heading = named(new QLabel("Start Date      Time          Description", this), kHeading);
    heading->setTextFormat(Qt::PlainText);
    all->addWidget(heading);
    list_ = named(new QListWidget(this), kList);
    // Descriptions are shown as text, never as markup.
    for (const SearchMatch& m : matches_) list_->addItem(match_line(m, rs));
    const int stop = QFontMetrics(list_->font()).horizontalAdvance("00/00/0000") + 16;
    list_->setItemDelegate(new TabStopDelegate(stop, list_));
    list_->setMinimumSize(420, 180);
    if (list_->count() > 0) list_->setCurrentRow(0);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { edit_current(); });
    all->addWidget(list_);
    QHBoxLayout* row =
        buttons(this, 2047, env, {{kEdit, "&Edit"}, {kCancel, "&Cancel"}, {kHelp, "?"}});
    auto* edit_button = findChild<QPushButton*>(QString::number(kEdit));
    edit_button->setDefault(true);
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_current(); });
    all->addLayout(row);
    apply_program_look(this);
}

void MatchFoundDialog::edit_current() {
    const int row = list_->currentRow();
    if (row < 0 || row >= int(matches_.size()) || !edit_) return;
    edit_(matches_[size_t(row)]);
}

int search_activities(ActivityEditing& e, SearchSettings& settings, const RegionalSettings& rs) {
    SearchDialog dialog(settings, e.env, e.parent);
    const int answer = e.env.run_modal ? e.env.run_modal(dialog, 2038) : dialog.exec();
    if (answer != QDialog::Accepted) return 1;
    settings = dialog.settings();
    SearchReport report;
    std::vector<SearchMatch> matches = find_matches(e.ctx, settings, &report);
    if (matches.empty()) {
        message_box(e.parent, load_string(kStringNoMatch), "Search",
                    mb::kOk | mb::kIconInformation);
        return 1;
    }
    MatchFoundDialog found(
        std::move(matches), rs,
        [&e](const SearchMatch& m) {
            // The Activity is re-read by its serial; one gone meanwhile does not open.
            TaskRecord occurrence;
            occurrence.serial = m.serial;
            occurrence.start_date = occurrence.stop_date = m.start_date;
            open_activity_for_editing(e, occurrence,
                                      kEditKeepResources | kEditKeepNote | kEditWrite);
        },
        e.env, e.parent);
    if (e.env.run_modal)
        e.env.run_modal(found, 2047);
    else
        found.exec();
    return 1;
}

}  // namespace varnola
