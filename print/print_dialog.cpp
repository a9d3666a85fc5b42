/*
 * Runs the print dialog: a type is picked from a list, a small picture shows its layout, and
 * buttons lead to setup, options, page preview and the job itself. A change of row goes through
 * select_type, which refills the settings from the current view and the printer's page, then
 * updates the picture and the Print button. Options, preview and printing work from those same
 * settings, so printing and previewing first check that they belong to the selected row. The last
 * methods give the dialog's state as text.
 */
#include "print/print_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "controls/file_answer.h"
#include "dates/caldate.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "print/print_job.h"
#include "print/print_options_dialog.h"
#include "print/print_preview.h"
#include "views/activity_load.h"

namespace varnola {

// Works out the dates a printout should cover from what the view shows. Month, Week, Quarter and
// Year replace the selection with their whole period around the current date; other views keep the
// selection.
PrintDefaultsInput view_print_dates(const ViewState& s) {
    PrintDefaultsInput in;
    in.view_first = s.selection_start;
    in.view_last = s.selection_end;
    const CalDate c = s.current;
    switch (ViewMode(s.view)) {
        case ViewMode::Month:
            in.view_first = first_of(c.month, c.year);
            in.view_last = last_of(c.month, c.year);
            break;
        case ViewMode::Week: {
            const int wd = day_of_week(c);  // 1 = Sunday
            // Weeks run from Monday to Sunday. A Wednesday (4) goes back 2 days, while a Sunday
            // (1) belongs to the week begun 6 days before.
            in.view_first = date_plus_days(c, wd == 1 ? -6 : -(wd - 2));
            in.view_last = date_plus_days(in.view_first, 6);
            break;
        }
        case ViewMode::Quarter: {
            // Counting months from year 0 lets the neighbours cross a year end. January 1994 is
            // 23928; one less gives December 1993 and one more February 1994, so the range is the
            // current month with one on either side.
            const int index = c.year * 12 + c.month - 1;
            in.view_first = first_of((index - 1) % 12 + 1, (index - 1) / 12);
            in.view_last = last_of((index + 1) % 12 + 1, (index + 1) / 12);
            break;
        }
        case ViewMode::Year:
            in.view_first = first_of(1, c.year);
            in.view_last = last_of(12, c.year);
            break;
        default:
            break;
    }
    in.chart_start = ClockTime{0, 0, 8, 0};
    in.chart_stop = ClockTime{0, 0, 18, 0};
    return in;
}

// Quarter has no print type of its own name and starts on TriFold, and Day on MultipleResource. A
// number outside the known views falls through to Month.
PrintType initial_print_type(int view_mode) {
    switch (ViewMode(view_mode)) {
        case ViewMode::Week:
            return PrintType::Week;
        case ViewMode::Month:
            return PrintType::Month;
        case ViewMode::Year:
            return PrintType::Year;
        case ViewMode::Chart:
            return PrintType::Chart;
        case ViewMode::Day:
            return PrintType::MultipleResource;
        case ViewMode::Quarter:
            return PrintType::TriFold;
    }
    return PrintType::Month;
}

// ---- preview ----

PrintPreviewBox::PrintPreviewBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(PrintDialog::kPreview));
    setFixedSize(150, 150);
}

void PrintPreviewBox::set_type(PrintType t) {
    type_ = t;
    update();
}

void PrintPreviewBox::set_page_ratio(double r) {
    // A zero or negative ratio would give preview_rect an empty or inverted box, so it counts as
    // square.
    ratio_ = r > 0 ? r : 1.0;
    update();
}

// Fits the page shape into the square with the longer side filling it, centred on the other. An
// upright A4 page (210 / 297 = 0.707) in 150 pixels gives 106 x 150 at 22,0.
QRect PrintPreviewBox::preview_rect() const {
    const int side = std::max(width(), height());
    const QSize size =
        ratio_ <= 1.0 ? QSize(int(ratio_ * side), side) : QSize(side, int(side / ratio_));
    return QRect(QPoint((side - size.width()) / 2, (side - size.height()) / 2), size);
}

void PrintPreviewBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect box = preview_rect();
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    // drawRect paints its right and bottom lines one pixel beyond the rectangle, hence the
    // adjustment.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // The picture of the layout in a 1000 x 1000 space stretched onto the box.
    p.translate(box.topLeft());
    p.scale(box.width() / 1000.0, box.height() / 1000.0);
    // A pen of width 0 is cosmetic: it stays one pixel wide whatever the scale above.
    p.setPen(QPen(Qt::darkGray, 0));
    // Draws one line more than there are columns or rows. Multiplying before dividing spreads the
    // remainder: at left 60 and width 880, the third inner edge of 7 columns is 60 + 2640 / 7 =
    // 437.
    auto grid = [&](QRect r, int columns, int rows) {
        for (int i = 0; i <= columns; ++i)
            p.drawLine(r.left() + r.width() * i / columns, r.top(),
                       r.left() + r.width() * i / columns, r.bottom());
        for (int j = 0; j <= rows; ++j)
            p.drawLine(r.left(), r.top() + r.height() * j / rows, r.right(),
                       r.top() + r.height() * j / rows);
    };
    p.fillRect(QRect(300, 60, 400, 50), Qt::gray);  // the title
    switch (type_) {
        case PrintType::Week:
            p.drawRect(QRect(60, 40, 140, 140));
            p.drawRect(QRect(800, 40, 140, 140));
            grid(QRect(60, 220, 880, 720), 2, 4);
            break;
        case PrintType::Month:
            grid(QRect(60, 200, 880, 740), 7, 5);
            break;
        case PrintType::Year:
            // The remainder picks one of three columns and the quotient one of four rows, so month
            // 4 (May) sits in the second column of the second row.
            for (int m = 0; m < 12; ++m)
                grid(QRect(80 + (m % 3) * 290, 200 + (m / 3) * 180, 260, 150), 7, 5);
            break;
        case PrintType::TriFold:
            grid(QRect(40, 160, 920, 800), 3, 1);
            break;
        case PrintType::Chart:
            grid(QRect(60, 200, 880, 740), 10, 8);
            // The bars vary by arithmetic on the row number, so a repaint gives the same picture.
            // Row 1 starts at 257 and is 253 wide.
            for (int r = 0; r < 8; ++r)
                p.fillRect(QRect(160 + (r * 97) % 400, 210 + r * 92, 200 + (r * 53) % 300, 60),
                           Qt::gray);
            break;
        case PrintType::MultipleResource:
            grid(QRect(60, 200, 880, 740), 3, 1);
            break;
    }
}

// ---- the dialog ----

PrintDialog::PrintDialog(PrintContext context, PrintSettings& settings, PrinterRecord& printer,
                         QWidget* parent)
    : QDialog(parent), context_(std::move(context)), settings_(settings), printer_(printer) {
    setObjectName(QString::number(kNumber));
    setWindowTitle(QStringLiteral("Print"));
    auto* label = new QLabel(QStringLiteral("Print &Type"), this);
    types_ = new QListWidget(this);
    types_->setObjectName(QString::number(kTypeList));
    label->setBuddy(types_);
    // The row number is the PrintType value, and the rest of the dialog casts one to the other.
    // The list has to keep the order of the enum.
    for (int t = 0; t < 6; ++t) types_->addItem(QString::fromLatin1(print_type_name(PrintType(t))));
    preview_ = new PrintPreviewBox(this);

    auto button = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::number(id));
        return b;
    };
    print_ = button(kPrint, "&Print");
    print_->setDefault(true);
    QPushButton* cancel = button(kCancel, "&Cancel");
    QPushButton* setup = button(kSetup, "&Setup...");
    QPushButton* options = button(kOptions, "&Options...");
    QPushButton* pages = button(kPreviewPages, "Pre&view...");
    QPushButton* help = button(kHelp, "?");

    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(types_);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {print_, cancel, setup, options, pages, help}) buttons->addWidget(b);
    buttons->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addWidget(preview_, 0, Qt::AlignTop);
    row->addLayout(buttons);

    connect(types_, &QListWidget::currentRowChanged, this, &PrintDialog::select_type);
    // Control is looked at when the button is clicked; holding it keeps the dialog open after the
    // job.
    connect(print_, &QPushButton::clicked, this,
            [this] { print((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(setup, &QPushButton::clicked, this, &PrintDialog::printer_setup);
    connect(options, &QPushButton::clicked, this, &PrintDialog::options);
    connect(pages, &QPushButton::clicked, this, &PrintDialog::preview_pages);
    connect(help, &QPushButton::clicked, this, [this] {
        // Tested at the click, so the handler can be set after the dialog is built.
        if (on_help) on_help();
    });

    // Has to follow the creation of preview_ and print_ and the connections above, since a change
    // of row runs select_type, which uses both.
    types_->setCurrentRow(int(initial_print_type(context_.state->view)));
    // Sets up the settings and the picture even if the line above emitted no signal; a second run
    // with the same row starts from the same input.
    select_type(types_->currentRow());
}

// The full paper size in millimetres, margins included, in the printer's present orientation.
QSizeF PrintDialog::page_size() const {
    return printer_.page.fullRect(QPageLayout::Millimeter).size();
}

// Runs after a change of type or of printer, because the defaults depend on both: a page wider
// than it is high is passed on as landscape. A page without height shows as square.
void PrintDialog::apply_defaults() {
    const int row = types_->currentRow();
    // The list reports -1 when no row is selected, which is no PrintType.
    if (row < 0 || row > 5) return;
    PrintDefaultsInput in = view_print_dates(*context_.state);
    const QSizeF page = page_size();
    in.landscape_page = page.height() < page.width();
    apply_type_defaults(settings_, PrintType(row), in);
    preview_->set_page_ratio(page.height() > 0 ? page.width() / page.height() : 1.0);
}

void PrintDialog::select_type(int row) {
    if (row < 0 || row > 5) return;
    const PrintType t = PrintType(row);
    apply_defaults();
    preview_->set_type(t);
    // A type without a layout can be selected and looked at, but not printed.
    print_->setEnabled(print_type_available(t));
}

void PrintDialog::printer_setup() {
    PrinterSetupDialog dialog(printer_, this);
    dialog.on_help = on_help;
    dialog.run_modal = run_modal;
    if (run_print_modal(run_modal, dialog, PrinterSetupDialog::kNumber) != QDialog::Accepted)
        return;
    // The printer record changes only when the setup is accepted. The new page may have another
    // shape, so the defaults are applied again.
    printer_ = dialog.record();
    apply_defaults();
}

void PrintDialog::options() {
    const int row = types_->currentRow();
    if (row < 0 || row > 5) return;
    // Set before the dialog is built, as the dialog takes the settings and its number depends on
    // the type.
    settings_.type = PrintType(row);
    PrintOptionsDialog dialog(settings_, this);
    dialog.on_help = on_help;
    run_print_modal(run_modal, dialog, print_options_number(settings_.type));
}

// Starts the job for the selected row. Without a selection the cast of -1 matches no type that has
// a layout, so nothing happens.
void PrintDialog::print(bool keep_open) {
    const PrintType t = PrintType(types_->currentRow());
    if (!print_type_available(t)) return;
    // Defaults are fetched only when the settings belong to another type; otherwise changes made
    // to them are kept.
    if (settings_.type != t) select_type(int(t));
    QString path;
    if (printer_.kind == PrinterKind::Pdf) {
        path = choose_save_file(this, QStringLiteral("Print to File"),
                                QStringLiteral("PDF documents (*.pdf)"));
        // No file was chosen, so the dialog stays open and no job is started.
        if (path.isEmpty()) return;
    }
    PrintJobEnv env;
    env.owner = this;
    env.push_help = push_help;
    env.pop_help = pop_help;
    const PrintJobOutcome outcome = run_print_job(printer_, settings_, context_, path, env);
    // Outcomes other than these two leave the dialog open, so the user can change something and
    // try again.
    const bool ended = outcome == PrintJobOutcome::Printed || outcome == PrintJobOutcome::Cancelled;
    if (ended && !keep_open) accept();
}

void PrintDialog::preview_pages() {
    const PrintType t = PrintType(types_->currentRow());
    if (!print_type_available(t)) return;
    if (settings_.type != t) select_type(int(t));
    PrintPreviewWindow window(printer_, settings_, context_, this);
    // Accepting the preview means printing from it, with the window's own wish about keeping this
    // dialog open.
    if (run_print_modal(run_modal, window, kNumber) == QDialog::Accepted) print(window.keep_open());
}

// ---- driver keys ----

namespace {
// No padding is added: May 3, 1993 reads 5/3/1993.
QString date_text(CalDate d) {
    return QStringLiteral("%1/%2/%3").arg(d.month).arg(d.day).arg(d.year);
}
QString time_text(ClockTime t) { return QString::asprintf("%02d:%02d", t.hour, t.minute); }
}  // namespace

// Reports the type held in the settings, not the selected row.
QString PrintDialog::type_text() const {
    return QString::fromLatin1(print_type_name(settings_.type));
}
QString PrintDialog::start_text() const { return date_text(settings_.start); }
QString PrintDialog::stop_text() const { return date_text(settings_.stop); }
QString PrintDialog::flags_text() const {
    // At least two hexadecimal digits, so flags of 10 read 0x0A.
    return QString::asprintf("0x%02X", settings_.format_flags);
}
QString PrintDialog::kinds_text_key() const {
    return QString::fromStdString(kinds_text(settings_.activity_kinds));
}
QString PrintDialog::chart_start_text() const { return time_text(settings_.chart_start); }
QString PrintDialog::chart_stop_text() const { return time_text(settings_.chart_stop); }
// Position, then size: the A4 page in a 150 pixel box reads "22,0 106x150".
QString PrintDialog::preview_rect_text() const {
    const QRect r = preview_->preview_rect();
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
QString PrintDialog::printer_text() const {
    return QString::fromStdString(printer_.device + " on " + printer_.port);
}

}  // namespace varnola
