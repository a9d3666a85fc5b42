/*
 * Builds a dialog with a summary label, one tree row per clash and a row of buttons, and fills it
 * once in the constructor from the given report. Rows stand in the order of the report's clashes,
 * and that shared order is what lets a row number lead back to a date in the stored copy. Copying
 * reads the text back from the tree, while showing in the chart goes through the stored report.
 * The two callbacks are set by the owner after construction and are tested at each click, so an
 * unset one does nothing.
 */
#include "views/chart/series_report_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/chart/chart_paint.h"

namespace varnola {
namespace {

// Month first and without leading zeros, so 10 May 1993 gives 5/10/1993.
QString date_cell(CalDate d) {
    return QStringLiteral("%1/%2/%3").arg(d.month).arg(d.day).arg(d.year);
}

}  // namespace

QString series_time_range(ClockTime from, ClockTime to) {
    return chart_time_label(from.hour, from.minute) + "-" + chart_time_label(to.hour, to.minute);
}

SeriesReportWindow::SeriesReportWindow(const SeriesReport& report,
                                       std::function<QString(uint32_t)> resource_name,
                                       QWidget* parent)
    : QDialog(parent), report_(report) {
    setObjectName(QString::number(kId));
    setWindowTitle(QStringLiteral("Series Conflicts"));
    setModal(false);
    // Closing deletes the object, so it must be made with new. An owner that keeps it elsewhere
    // has to clear this attribute first, as the test does.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(
        QString::asprintf("%d of %d occurrences clash", report.clashing, report.occurrences), this);
    summary_->setObjectName("2631");
    layout->addWidget(summary_);
    list_ = new QTreeWidget(this);
    list_->setObjectName("2632");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({"Date", "Time", "Resource", "Other Schedule", "Its Time"});
    // Row i must stay clash i, because chosen_date() uses the row number as an index into
    // report_.clashes. Sorting the tree would break that.
    for (const SeriesClash& c : report.clashes) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, date_cell(c.date));
        item->setText(1, series_time_range(c.start, c.stop));
        // Without a name function the id is shown as eight hex digits padded with zeros, such as
        // 0x81000002. The function is called only here, so it need not outlive the constructor.
        item->setText(2, resource_name ? resource_name(c.resource)
                                       : QStringLiteral("0x%1").arg(c.resource, 8, 16, QChar('0')));
        item->setText(3, QString::fromStdString(c.other.description));
        QString when = series_time_range(c.other.start_time, c.other.stop_time);
        // The short form is enough only when the other Schedule starts and stops on the clash's
        // own date. One from 22:00 on 5/10/1993 to 1:00 the next day reads "5/10/1993
        // 10:00P-5/11/1993 1:00A".
        if (!(c.other.start_date == c.other.stop_date) || !(c.other.start_date == c.date))
            when = date_cell(c.other.start_date) + " " +
                   chart_time_label(c.other.start_time.hour, c.other.start_time.minute) + "-" +
                   date_cell(c.other.stop_date) + " " +
                   chart_time_label(c.other.stop_time.hour, c.other.stop_time.minute);
        item->setText(4, when);
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName("1");
    auto* chart = new QPushButton(QStringLiteral("Show in &Chart"), this);
    chart->setObjectName("2633");
    chart->setEnabled(!report.clashes.empty());
    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName("2634");
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName("3");
    for (QPushButton* b : {close, chart, copy, help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(chart, &QPushButton::clicked, this, [this] {
        // Reads the member report_, not the constructor's reference, which may be gone by the time
        // of the click.
        if (on_show_in_chart && !report_.clashes.empty()) on_show_in_chart(chosen_date());
    });
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(summary_->text() + "\n" + rows_text());
    });
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });
    // A double click goes through the button, so both ways share one handler and a disabled button
    // blocks both.
    connect(list_, &QTreeWidget::itemDoubleClicked, chart, &QPushButton::click);
    resize(640, 360);
}

// Columns run in header order and no newline follows the last row, so an empty list gives an empty
// string.
QString SeriesReportWindow::rows_text() const {
    QStringList lines;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << item->text(c);
        lines << cells.join('\t');
    }
    return lines.join('\n');
}

CalDate SeriesReportWindow::chosen_date() const {
    if (report_.clashes.empty()) return {};
    int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : 0;
    // indexOfTopLevelItem() gives -1 for an item that is not top level, and the first clash then
    // stands in.
    if (row < 0 || row >= int(report_.clashes.size())) row = 0;
    return report_.clashes[size_t(row)].date;
}

}  // namespace varnola
