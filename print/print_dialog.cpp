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
#include "views/activity_load.h"

namespace varnola {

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
            in.view_first = date_plus_days(c, wd == 1 ? -6 : -(wd - 2));
            in.view_last = date_plus_days(in.view_first, 6);
            break;
        }
        case ViewMode::Quarter: {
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
    ratio_ = r > 0 ? r : 1.0;
    update();
}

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
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // The picture of the layout in a 1000 x 1000 space stretched onto the box.
    p.translate(box.topLeft());
    p.scale(box.width() / 1000.0, box.height() / 1000.0);
    p.setPen(QPen(Qt::darkGray, 0));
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
            for (int m = 0; m < 12; ++m)
                grid(QRect(80 + (m % 3) * 290, 200 + (m / 3) * 180, 260, 150), 7, 5);
            break;
        case PrintType::TriFold:
            grid(QRect(40, 160, 920, 800), 3, 1);
            break;
        case PrintType::Chart:
            grid(QRect(60, 200, 880, 740), 10, 8);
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

PrintDialog::PrintDialog(PrintContext context, PrintSettings& settings, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), settings_(settings) {
    setObjectName(QString::number(kNumber));
    setWindowTitle(QStringLiteral("Print"));
    auto* label = new QLabel(QStringLiteral("Print &Type"), this);
    types_ = new QListWidget(this);
    types_->setObjectName(QString::number(kTypeList));
    label->setBuddy(types_);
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
    QPushButton* help = button(kHelp, "?");
    // Printer setup and the options dialogs are not built yet: their buttons stay disabled.
    setup->setEnabled(false);
    options->setEnabled(false);

    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(types_);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {print_, cancel, setup, options, help}) buttons->addWidget(b);
    buttons->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addWidget(preview_, 0, Qt::AlignTop);
    row->addLayout(buttons);

    connect(types_, &QListWidget::currentRowChanged, this, &PrintDialog::select_type);
    connect(print_, &QPushButton::clicked, this,
            [this] { print((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });

    const QSizeF page = page_size();
    preview_->set_page_ratio(page.width() / page.height());
    types_->setCurrentRow(int(initial_print_type(context_.state->view)));
    select_type(types_->currentRow());
}

QSizeF PrintDialog::page_size() const {
    const QSizeF size = paper.size(QPageSize::Millimeter);
    return orientation == QPageLayout::Portrait ? size : size.transposed();
}

void PrintDialog::select_type(int row) {
    if (row < 0 || row > 5) return;
    const PrintType t = PrintType(row);
    PrintDefaultsInput in = view_print_dates(*context_.state);
    const QSizeF page = page_size();
    in.landscape_page = page.height() < page.width();
    apply_type_defaults(settings_, t, in);
    preview_->set_type(t);
    print_->setEnabled(print_type_available(t));
}

void PrintDialog::print(bool keep_open) {
    const PrintType t = PrintType(types_->currentRow());
    if (!print_type_available(t)) return;
    if (settings_.type != t) select_type(int(t));
    const QString path = choose_save_file(this, QStringLiteral("Print to File"),
                                          QStringLiteral("PDF documents (*.pdf)"));
    if (path.isEmpty()) return;
    PdfPrintTarget job(path.toStdString(), orientation, paper);
    if (!job.begin()) {
        error_box_id(2145);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    const LayoutResult r = run_print_layout(job, settings_, context_);
    std::string why;
    const PdfPrintTarget::Outcome outcome = job.finish(&why);
    setEnabled(true);
    QGuiApplication::restoreOverrideCursor();
    if (r.warning_string != 0) box_from_id(r.warning_string, mb::kIconExclamation);
    if (outcome == PdfPrintTarget::Outcome::Failed) {
        error_box_text("The printout could not be written to " + path.toStdString() + ": " + why);
        return;
    }
    if (outcome == PdfPrintTarget::Outcome::Written && !keep_open) accept();
}

}  // namespace varnola
