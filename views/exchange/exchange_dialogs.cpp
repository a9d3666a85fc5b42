/*
 * Builds the dialogs that collect the settings for exporting and importing Activities as delimited
 * text, and the path for an iCalendar file. The text dialogs work on their own copy of the
 * settings: the constructor fills the controls from it, and accept() writes the controls back just
 * before it closes the dialog. Where accept() finds bad input or the user declines an overwrite,
 * it returns early, so the dialog stays open and the copy is unchanged. The Export dialog opens
 * the Records dialog on its copy and takes the result over only on Ok. The exchange itself is left
 * to the caller.
 */
#include "views/exchange/exchange_dialogs.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "controls/date_wnd.h"
#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "controls/time_wnd.h"
#include "dates/caldate.h"
#include "exchange/text_fields.h"
#include "platform/prompter.h"
#include "platform/string_table.h"

namespace varnola {
namespace {

QString name(int id) { return QString::number(id); }

// W needs a constructor that takes just the parent, which then owns the widget. The id in decimal
// becomes the object name, by which findChild() can get the widget back later.
template <class W>
W* make(QWidget* parent, int id, const QRect& r) {
    auto* w = new W(parent);
    w->setObjectName(name(id));
    w->setGeometry(r);
    return w;
}

// Of r, only the position and the height last; the width is replaced by what the text needs.
QRadioButton* radio(QWidget* parent, int id, const QString& text, const QRect& r) {
    auto* b = make<QRadioButton>(parent, id, r);
    b->setText(text);
    // A click counts only on the indicator and the text: the button is as wide as they are.
    b->resize(b->sizeHint().width(), r.height());
    return b;
}

QCheckBox* check(QWidget* parent, int id, const QString& text, const QRect& r) {
    auto* b = make<QCheckBox>(parent, id, r);
    b->setText(text);
    b->resize(b->sizeHint().width(), r.height());
    return b;
}

// The controls that appear inside a box are its siblings, children of the dialog. The box
// therefore has to be made before them, since Qt stacks later siblings on top of earlier ones.
GroupBox3D* group(QWidget* parent, int id, const QString& title, const QRect& r) {
    auto* g = new GroupBox3D(title, parent);
    g->setObjectName(name(id));
    g->setGeometry(r);
    return g;
}

QPushButton* button(QWidget* parent, int id, const QString& text, const QRect& r) {
    auto* b = make<QPushButton>(parent, id, r);
    b->setText(text);
    // In a dialog Qt makes push buttons auto-default, and the focused one would then take the
    // Enter key away from Ok.
    b->setAutoDefault(false);
    return b;
}

// QLabel treats an "&" in its text as a shortcut only when it has a buddy, which then gets the
// focus. So the control has to exist before its label, and the dialogs below make them in that
// order.
QLabel* label(QWidget* parent, const QString& text, const QRect& r, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(r);
    // Without this QLabel guesses the format and could read a text as rich text.
    l->setTextFormat(Qt::PlainText);
    if (buddy) l->setBuddy(buddy);
    return l;
}

// Ok, Cancel and "?" along the bottom (or right) of a dialog.
void standard_buttons(QDialog* d, const ExchangeDialogEnv& env, int number, int x, int y,
                      bool vertical) {
    auto* ok = button(d, 1, QStringLiteral("&Ok"), QRect(x, y, 72, 26));
    ok->setDefault(true);
    auto* cancel = button(d, 2, QStringLiteral("&Cancel"),
                          vertical ? QRect(x, y + 32, 72, 26) : QRect(x + 80, y, 72, 26));
    auto* help = button(d, 10, QStringLiteral("?"),
                        vertical ? QRect(x, y + 64, 72, 26) : QRect(x + 160, y, 72, 26));
    // accept() is virtual, so Ok runs the dialog's own override with its checks, not just
    // QDialog's.
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // The lambda keeps its own copy of the function, because env is a reference that need not live
    // as long as the dialog.
    auto help_fn = env.help;
    QObject::connect(help, &QPushButton::clicked, d, [help_fn, number] {
        if (help_fn) help_fn(number);
    });
}

// Only shows the message; the caller has to return by itself to keep its dialog open.
void refuse(QWidget* owner, const std::string& text) {
    Prompt p;
    p.owner = owner;
    p.title = box_title("Error");
    p.text = text;
    p.flags = mb::kOk | mb::kIconStop;
    p.beep = true;
    prompter().show(p);
}

// True for whatever stat() can find, a directory included, and false when stat() fails for any
// reason.
bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Row i of the list stands for ids[i], so the rows must stay in the order in which they were
// added. With ids {7, 9, 12} and the first and last row selected the result is {7, 12}.
std::vector<uint32_t> selected_ids(QListWidget* list, const std::vector<uint32_t>& ids) {
    std::vector<uint32_t> out;
    for (int i = 0; i < list->count() && size_t(i) < ids.size(); ++i)
        if (list->item(i)->isSelected()) out.push_back(ids[size_t(i)]);
    return out;
}

// Gives a mask with bit f set for field f: fields 0 and 3 give 1 + 8 = 9. The field is found from
// the row's text, not its number, because the export list leaves out fields its source does not
// offer and its rows then no longer match the field numbers. A text that names no field is
// skipped.
uint32_t selected_fields(QListWidget* list) {
    uint32_t mask = 0;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isSelected()) continue;
        const int f = field_of_list_entry(list->item(i)->text().toStdString());
        if (f >= 0) mask |= 1u << f;
    }
    return mask;
}

QString other_text(const QLineEdit* e) { return e->text(); }

}  // namespace

// ---- Export Records ------------------------------------------------------------------------

ExportRecordsDialog::ExportRecordsDialog(const ExportSettings& s, const ExchangeDialogEnv& env,
                                         QWidget* parent, bool with_fields)
    : QDialog(parent), settings_(s) {
    setObjectName(name(kDialog));
    setWindowTitle(QStringLiteral("Export Records"));
    setFixedSize(with_fields ? 560 : 420, 300);

    group(this, kRange, QStringLiteral("&Range"), QRect(10, 8, 250, 130));
    start_date_ = make<DateWnd>(this, kStartDate, QRect(100, 28, 112, 24));
    label(this, QStringLiteral("Start &Date"), QRect(20, 30, 78, 20), start_date_);
    start_time_ = make<TimeWnd>(this, kStartTime, QRect(100, 54, 112, 24));
    label(this, QStringLiteral("Start Ti&me"), QRect(20, 56, 78, 20), start_time_);
    stop_date_ = make<DateWnd>(this, kStopDate, QRect(100, 80, 112, 24));
    label(this, QStringLiteral("Stop D&ate"), QRect(20, 82, 78, 20), stop_date_);
    stop_time_ = make<TimeWnd>(this, kStopTime, QRect(100, 106, 112, 24));
    label(this, QStringLiteral("Stop T&ime"), QRect(20, 108, 78, 20), stop_time_);
    // The stored range is set before the handlers below are connected, so filling the controls
    // does not make one date move the other.
    start_date_->set_date(s.range_start);
    stop_date_->set_date(s.range_stop);
    start_time_->set_time(s.range_start_time);
    stop_time_->set_time(s.range_stop_time);
    // The range never runs backwards: the other date follows.
    connect(start_date_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (julian_day(d) > julian_day(stop_date_->date())) stop_date_->set_date(d);
    });
    // When a handler moves the other date, the two become equal. A change signal from that finds
    // nothing out of order, so the two handlers cannot keep calling each other. Moving the stop
    // from the 12th to the 5th with a start on the 8th pulls the start to the 5th.
    connect(stop_date_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (julian_day(d) < julian_day(start_date_->date())) start_date_->set_date(d);
    });

    group(this, kActivity, QStringLiteral(" Activity "), QRect(10, 146, 120, 100));
    kinds_[0] = check(this, kSchedule, QStringLiteral("&Schedule"), QRect(20, 168, 100, 20));
    kinds_[1] = check(this, kToDo, QStringLiteral("&ToDo"), QRect(20, 192, 100, 20));
    kinds_[2] = check(this, kEvent, QStringLiteral("&Event"), QRect(20, 216, 100, 20));
    kinds_[0]->setChecked(s.kinds & TaskRecord::kKindSchedule);
    kinds_[1]->setChecked(s.kinds & TaskRecord::kKindToDo);
    kinds_[2]->setChecked(s.kinds & TaskRecord::kKindEvent);

    // A stored source other than kSourceCurrent shows as Done.
    group(this, kSource, QStringLiteral(" Source "), QRect(140, 146, 120, 76));
    current_ = radio(this, kCurrent, QStringLiteral("Cu&rrent"), QRect(150, 168, 100, 20));
    done_ = radio(this, kDone, QStringLiteral("Do&ne"), QRect(150, 192, 100, 20));
    (s.source == kSourceCurrent ? current_ : done_)->setChecked(true);
    auto* sources = new QButtonGroup(this);
    sources->addButton(current_);
    sources->addButton(done_);

    resources_ = make<QListWidget>(this, kResources, QRect(272, 28, 136, 218));
    label(this, QStringLiteral("Reso&urces"), QRect(272, 8, 120, 20), resources_);
    // In this mode a plain click switches one row on or off and leaves the others alone.
    resources_->setSelectionMode(QAbstractItemView::MultiSelection);
    // An empty list stands for the user alone. Accepting with nothing selected stores an empty
    // list too, so the dialog would next open with the user chosen.
    const std::vector<uint32_t> chosen =
        s.resources.empty() ? std::vector<uint32_t>{env.user} : s.resources;
    for (const ResourceListEntry& e : env.resources) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.name), resources_);
        // Filled in step with the rows, as selected_ids() pairs them by position.
        resource_ids_.push_back(e.id);
        item->setSelected(std::find(chosen.begin(), chosen.end(), e.id) != chosen.end());
    }

    fields_ = make<QListWidget>(this, kFields, QRect(418, 28, 132, 218));
    label(this, QStringLiteral("&Fields"), QRect(418, 8, 120, 20), fields_);
    fields_->setSelectionMode(QAbstractItemView::MultiSelection);
    // The list is filled even while hidden, so without the fields column accept() reports every
    // field the source offers as selected.
    fields_->setVisible(with_fields);
    fill_fields();
    // With two buttons that exclude each other, one of them toggles on each change of source, so
    // listening to this one is enough.
    connect(current_, &QRadioButton::toggled, this, [this](bool) { fill_fields(); });

    standard_buttons(this, env, kDialog, 10, 262, false);
    apply_program_look(this);
    start_date_->setFocus();
}

// Rebuilds the list for the source that is ticked now, with each offered field selected. A choice
// made for the other source is not carried over.
void ExportRecordsDialog::fill_fields() {
    fields_->clear();
    const int source = current_->isChecked() ? kSourceCurrent : kSourceDone;
    const uint32_t offered = source_fields(source);
    for (int f = 0; f < kTextFieldCount; ++f) {
        if (!(offered & (1u << f))) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(field_list_entry(f)), fields_);
        item->setSelected(true);
    }
}

// Nothing is refused here, as the date handlers already keep the range in order. Only the record
// choices are written; the path, delimiter and styles in the copy pass through as they came.
void ExportRecordsDialog::accept() {
    settings_.range_start = start_date_->date();
    settings_.range_stop = stop_date_->date();
    settings_.range_start_time = start_time_->time();
    settings_.range_stop_time = stop_time_->time();
    settings_.kinds = uint8_t((kinds_[0]->isChecked() ? TaskRecord::kKindSchedule : 0) |
                              (kinds_[1]->isChecked() ? TaskRecord::kKindToDo : 0) |
                              (kinds_[2]->isChecked() ? TaskRecord::kKindEvent : 0));
    settings_.source = current_->isChecked() ? kSourceCurrent : kSourceDone;
    // Every selected Resource: a limit would drop some without a word.
    settings_.resources = selected_ids(resources_, resource_ids_);
    settings_.fields = selected_fields(fields_);
    QDialog::accept();
}

// ---- Export --------------------------------------------------------------------------------

ExportDialog::ExportDialog(const ExportSettings& s, const ExchangeDialogEnv& env, QWidget* parent)
    : QDialog(parent), settings_(s), env_(env) {
    setObjectName(name(kDialog));
    setWindowTitle(QStringLiteral("Export"));
    setFixedSize(430, 250);

    path_ = make<QLineEdit>(this, kPathname, QRect(90, 12, 330, 24));
    path_->setMaxLength(143);
    path_->setText(QString::fromStdString(s.path));
    label(this, QStringLiteral("&Pathname"), QRect(10, 14, 78, 20), path_);

    group(this, kDelimiter, QStringLiteral(" Delimiter "), QRect(10, 46, 120, 140));
    delimiters_ = new QButtonGroup(this);
    // The ids in the group are the delimiter kinds themselves, so checkedId() gives the value to
    // store.
    delimiters_->addButton(radio(this, kComma, QStringLiteral("Co&mma"), QRect(20, 66, 100, 20)),
                           kDelimiterComma);
    delimiters_->addButton(radio(this, kTab, QStringLiteral("Ta&b"), QRect(20, 90, 100, 20)),
                           kDelimiterTab);
    delimiters_->addButton(radio(this, kSpace, QStringLiteral("Sp&ace"), QRect(20, 114, 100, 20)),
                           kDelimiterSpace);
    delimiters_->addButton(radio(this, kOther, QStringLiteral("Othe&r"), QRect(20, 138, 70, 20)),
                           kDelimiterOther);
    other_ = make<QLineEdit>(this, kOtherChar, QRect(92, 136, 28, 24));
    other_->setMaxLength(1);
    if (s.delimiter_kind == kDelimiterOther) other_->setText(QString(QChar(s.delimiter)));
    // button() gives null for a kind that has no button; then none is ticked and checkedId() is
    // -1.
    if (QAbstractButton* b = delimiters_->button(s.delimiter_kind)) b->setChecked(true);

    group(this, kDateGroup, QStringLiteral(" Date "), QRect(140, 46, 140, 72));
    date_program_ =
        radio(this, kDateProgram, QStringLiteral("V&arnola format"), QRect(150, 66, 124, 20));
    // Made without a text, since the text shows the chosen delimiter. delimiter_changed() sets it
    // and the width, here and for the time format.
    date_format_ = make<QRadioButton>(this, kDateFormat, QRect(150, 90, 124, 20));
    group(this, kTimeGroup, QStringLiteral(" Time "), QRect(290, 46, 130, 72));
    time_program_ =
        radio(this, kTimeProgram, QStringLiteral("&Varnola format"), QRect(300, 66, 116, 20));
    time_format_ = make<QRadioButton>(this, kTimeFormat, QRect(300, 90, 116, 20));
    // Radio buttons of one parent exclude each other unless grouped: the groups come first,
    // or checking the time style would clear the date style's button.
    auto* dates = new QButtonGroup(this);
    dates->addButton(date_program_);
    dates->addButton(date_format_);
    auto* times = new QButtonGroup(this);
    times->addButton(time_program_);
    times->addButton(time_format_);
    (s.styles & kStyleDateProgram ? date_program_ : date_format_)->setChecked(true);
    (s.styles & kStyleTimeProgram ? time_program_ : time_format_)->setChecked(true);

    include_type_ = check(this, kIncludeType, QStringLiteral("Include Activity &Type"),
                          QRect(140, 132, 200, 20));
    include_type_->setChecked(s.include_type);

    standard_buttons(this, env, kDialog, 10, 214, false);
    auto* records = button(this, kRecords, QStringLiteral("&Records..."), QRect(250, 214, 90, 26));
    connect(records, &QPushButton::clicked, this, [this] {
        // The dialog starts from the copy as it stands, not from what is typed here, since this
        // dialog's own controls reach settings_ only in accept().
        ExportRecordsDialog d(settings_, env_, this);
        const int r = env_.run_modal ? env_.run_modal(d, ExportRecordsDialog::kDialog) : d.exec();
        // The whole object can be replaced, because accept() later writes the path, delimiter,
        // styles and type option from this dialog's controls over it. On Cancel the earlier record
        // choices stay.
        if (r == QDialog::Accepted) settings_ = d.settings();
    });
    // A change of delimiter toggles two buttons, one off and one on; reacting to the second alone
    // updates the texts once.
    connect(delimiters_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) delimiter_changed();
    });
    connect(other_, &QLineEdit::textChanged, this, [this] { delimiter_changed(); });
    // Called once by hand: the starting values were set before the signals were connected, and the
    // two format buttons still have no text.
    delimiter_changed();
    apply_program_look(this);
    path_->setFocus();
}

// Keeps the sample formats in step with the delimiter. With Other and "/" they read "MM/DD/YYYY"
// and "HH/MM"; with Other and an empty box the parts run together as "MMDDYYYY" and "HHMM".
void ExportDialog::delimiter_changed() {
    const int kind = delimiters_->checkedId();
    other_->setEnabled(kind == kDelimiterOther);
    char d = ',';
    if (!delimiter_of(kind, other_text(other_).toStdString(), &d)) d = ' ';
    if (kind == kDelimiterOther && other_text(other_).isEmpty()) d = ' ';
    const QString sep = kind == kDelimiterOther ? other_text(other_) : QString(QChar(d));
    date_format_->setText(QStringLiteral("MM%1DD%1YYYY").arg(sep));
    time_format_->setText(QStringLiteral("HH%1MM").arg(sep));
    // The text has changed, so the button is fitted to it again, for the same reason as in
    // radio().
    date_format_->resize(date_format_->sizeHint().width(), date_format_->height());
    time_format_->resize(time_format_->sizeHint().width(), time_format_->height());
}

// The overwrite question comes last, so the user is asked only once the rest of the input is
// accepted. settings_ is touched after all checks, which keeps it whole when one of them returns
// early.
void ExportDialog::accept() {
    const std::string path = path_->text().trimmed().toStdString();
    if (path.empty()) {
        refuse(this, load_string(exchange_text::kNoFileName));
        return;
    }
    const int kind = delimiters_->checkedId();
    char delimiter = ',';
    if (!delimiter_of(kind, other_text(other_).toStdString(), &delimiter)) {
        refuse(this, kBadDelimiterText);
        other_->setFocus();
        return;
    }
    if (file_exists(path)) {
        Prompt p;
        p.owner = this;
        p.title = "WARNING";
        p.text = fill_text(load_string(exchange_text::kOverwrite), {path});
        p.flags = mb::kYesNo | mb::kIconExclamation;
        // Closing the question in any way other than Yes returns to the dialog, where another path
        // can be typed.
        if (prompter().show(p) != mb::kAnswerYes) return;
    }
    settings_.path = path;
    settings_.delimiter_kind = kind;
    settings_.delimiter = delimiter;
    // Exactly one style bit for the date and one for the time is set, since each pair of buttons
    // falls back to its format bit.
    settings_.styles = uint8_t((date_program_->isChecked() ? kStyleDateProgram : kStyleDateFormat) |
                               (time_program_->isChecked() ? kStyleTimeProgram : kStyleTimeFormat));
    settings_.include_type = include_type_->isChecked();
    QDialog::accept();
}

// ---- Import --------------------------------------------------------------------------------

ImportDialog::ImportDialog(const ImportSettings& s, const ExchangeDialogEnv& env, QWidget* parent)
    : QDialog(parent), settings_(s) {
    setObjectName(name(kDialog));
    setWindowTitle(QStringLiteral("Import"));
    setFixedSize(480, 300);

    path_ = make<QLineEdit>(this, kPathname, QRect(90, 12, 280, 24));
    path_->setMaxLength(143);
    path_->setText(QString::fromStdString(s.path));
    label(this, QStringLiteral("Path&name"), QRect(10, 14, 78, 20), path_);
    auto* browse = button(this, kBrowse, QStringLiteral("Bro&wse..."), QRect(378, 11, 92, 26));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f =
            QFileDialog::getOpenFileName(this, QStringLiteral("Import From"), path_->text(),
                                         QStringLiteral("Text Files (*.txt)"));
        // An empty name means the file dialog was cancelled, and the typed path is kept.
        if (!f.isEmpty()) path_->setText(f);
    });

    group(this, kDelimiter, QStringLiteral(" Delimiter "), QRect(10, 46, 120, 140));
    delimiters_ = new QButtonGroup(this);
    delimiters_->addButton(radio(this, kComma, QStringLiteral("Co&mma"), QRect(20, 66, 100, 20)),
                           kDelimiterComma);
    delimiters_->addButton(radio(this, kTab, QStringLiteral("Ta&b"), QRect(20, 90, 100, 20)),
                           kDelimiterTab);
    delimiters_->addButton(radio(this, kSpace, QStringLiteral("Sp&ace"), QRect(20, 114, 100, 20)),
                           kDelimiterSpace);
    delimiters_->addButton(radio(this, kOther, QStringLiteral("Othe&r"), QRect(20, 138, 70, 20)),
                           kDelimiterOther);
    other_ = make<QLineEdit>(this, kOtherChar, QRect(92, 136, 28, 24));
    other_->setMaxLength(1);
    if (QAbstractButton* b = delimiters_->button(s.delimiter_kind)) b->setChecked(true);
    // Set by hand, because the button was ticked before the handler below was connected.
    other_->setEnabled(s.delimiter_kind == kDelimiterOther);
    connect(delimiters_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) other_->setEnabled(id == kDelimiterOther);
    });

    edit_ = check(this, kEditBeforeWriting, QStringLiteral("&Edit before Writing"),
                  QRect(10, 196, 160, 20));
    edit_->setChecked(s.edit_before_writing);
    ignore_ =
        check(this, kIgnoreConflicts, QStringLiteral("&Ignore Conflicts"), QRect(10, 220, 160, 20));
    ignore_->setChecked(s.ignore_conflicts);

    fields_ = make<QListWidget>(this, kFields, QRect(154, 66, 134, 174));
    label(this, QStringLiteral("&Fields"), QRect(154, 46, 100, 20), fields_);
    fields_->setSelectionMode(QAbstractItemView::MultiSelection);
    // Import offers one fixed run of fields, from 0 up to and including StopTime, whatever the
    // file holds. Bit f of the stored mask decides whether field f starts out selected.
    for (int f = 0; f <= int(TextField::StopTime); ++f) {
        auto* item = new QListWidgetItem(QString::fromStdString(field_list_entry(f)), fields_);
        item->setSelected(s.fields & (1u << f));
    }

    group(this, kActivityType, QStringLiteral(" Activity Type "), QRect(296, 46, 174, 140));
    // As with the delimiters, the ids are the values to store, here the type modes.
    types_ = new QButtonGroup(this);
    types_->addButton(
        radio(this, kReadFromFile, QStringLiteral("&Read from file"), QRect(306, 66, 160, 20)),
        kTypeFromFile);
    types_->addButton(radio(this, kPrompt, QStringLiteral("&Prompt"), QRect(306, 90, 160, 20)),
                      kTypePrompt);
    types_->addButton(radio(this, kDefaultSchedule, QStringLiteral("Default to &Schedule"),
                            QRect(306, 114, 160, 20)),
                      kTypeSchedule);
    types_->addButton(
        radio(this, kDefaultToDo, QStringLiteral("Default to &Todo"), QRect(306, 138, 160, 20)),
        kTypeToDo);
    types_->addButton(
        radio(this, kDefaultEvent, QStringLiteral("Default to &Event"), QRect(306, 162, 160, 20)),
        kTypeEvent);
    if (QAbstractButton* b = types_->button(s.type_mode)) b->setChecked(true);

    auto* status = make<QLabel>(this, kStatus, QRect(10, 272, 460, 20));
    status->setTextFormat(Qt::PlainText);
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);

    standard_buttons(this, env, kDialog, 296, 196, false);
    // Three buttons in the right column's width.
    for (int id : {1, 2, 10}) {
        auto* b = findChild<QPushButton*>(name(id));
        b->setGeometry(296 + (id == 1 ? 0 : id == 2 ? 60 : 120), 240, 54, 26);
    }
    apply_program_look(this);
    path_->setFocus();
}

// An empty path and a missing file get the same message, with the path filled in. The delimiter is
// checked next, and settings_ is written only when both checks have passed.
void ImportDialog::accept() {
    const std::string path = path_->text().trimmed().toStdString();
    if (path.empty() || !file_exists(path)) {
        Prompt p;
        p.owner = this;
        p.title = "Error";
        p.text = fill_text(load_string(exchange_text::kMissingFile), {path});
        p.flags = mb::kOk | mb::kIconStop;
        prompter().show(p);
        return;
    }
    const int kind = delimiters_->checkedId();
    char delimiter = ',';
    if (!delimiter_of(kind, other_->text().toStdString(), &delimiter)) {
        refuse(this, kBadDelimiterText);
        other_->setFocus();
        return;
    }
    settings_.path = path;
    settings_.delimiter_kind = kind;
    settings_.delimiter = delimiter;
    settings_.fields = selected_fields(fields_);
    settings_.edit_before_writing = edit_->isChecked();
    settings_.ignore_conflicts = ignore_->isChecked();
    settings_.type_mode = types_->checkedId();
    QDialog::accept();
}

// ---- iCalendar path ------------------------------------------------------------------------

IcalPathDialog::IcalPathDialog(bool saving, const ExchangeDialogEnv& env, QWidget* parent)
    : QDialog(parent), saving_(saving) {
    setObjectName(name(kDialog));
    setWindowTitle(saving ? QStringLiteral("Export iCalendar")
                          : QStringLiteral("Import iCalendar"));
    setFixedSize(480, 92);
    path_ = make<QLineEdit>(this, kPathname, QRect(90, 12, 280, 24));
    path_->setMaxLength(1023);
    label(this, QStringLiteral("&Pathname"), QRect(10, 14, 78, 20), path_);
    auto* browse = button(this, kBrowse, QStringLiteral("Bro&wse..."), QRect(378, 11, 92, 26));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString filter = QStringLiteral("iCalendar Files (*.ics)");
        // The file dialog's own overwrite question is switched off because accept() asks it, for
        // typed paths as well; otherwise a picked file would be asked about twice.
        const QString f = saving_ ? QFileDialog::getSaveFileName(this, QStringLiteral("Export To"),
                                                                 path_->text(), filter, nullptr,
                                                                 QFileDialog::DontConfirmOverwrite)
                                  : QFileDialog::getOpenFileName(
                                        this, QStringLiteral("Import From"), path_->text(), filter);
        if (!f.isEmpty()) path_->setText(f);
    });
    standard_buttons(this, env, kDialog, 10, 54, false);
    apply_program_look(this);
    path_->setFocus();
}

// After the check for an empty path the two directions differ: saving asks before it replaces an
// existing file, while importing insists that the file exists.
void IcalPathDialog::accept() {
    const std::string path = path_->text().trimmed().toStdString();
    if (path.empty()) {
        refuse(this, load_string(exchange_text::kNoFileName));
        return;
    }
    if (saving_ && file_exists(path)) {
        Prompt p;
        p.owner = this;
        p.title = "WARNING";
        p.text = fill_text(load_string(exchange_text::kOverwrite), {path});
        p.flags = mb::kYesNo | mb::kIconExclamation;
        if (prompter().show(p) != mb::kAnswerYes) return;
    }
    if (!saving_ && !file_exists(path)) {
        Prompt p;
        p.owner = this;
        p.title = "Error";
        p.text = fill_text(load_string(exchange_text::kMissingFile), {path});
        p.flags = mb::kOk | mb::kIconStop;
        prompter().show(p);
        return;
    }
    // Set only here, so it holds the trimmed path once the dialog is accepted and is not touched
    // by a refused try.
    path_text_ = path;
    QDialog::accept();
}

}  // namespace varnola
