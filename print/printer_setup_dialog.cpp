/*
 * Lets the user pick a printer and set its paper and orientation. PrinterSetupDialog keeps a
 * working record that changes only when take_selected() succeeds; its Setup button opens
 * PageSetupDialog on a record for the selected line and takes over the page that comes back.
 * Meanwhile a timer asks for the queues on a separate thread, and a changed answer refills the
 * list on the window's thread. Both entries_ and the list are rebuilt together in fill(), because
 * each line stores an index into entries_.
 */
#include "print/printer_setup_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <type_traits>

#include "platform/prompter.h"
#include "print/cups_job.h"

namespace varnola {

// The caller's runner, when set, replaces exec() and is the only one to receive the help context.
int run_print_modal(const RunModal& run, QDialog& d, int help_context) {
    return run ? run(d, help_context) : d.exec();
}

// key() is the paper's fixed keyword, such as "A4", while the paper box shows name().
QString paper_name(const QPageLayout& page) { return page.pageSize().key(); }
QString orientation_name(const QPageLayout& page) {
    return page.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape")
                                                        : QStringLiteral("portrait");
}

namespace {
template <class W>
W* named(W* w, int id) {
    // The object name is the control's number in decimal, so a control can be found by its number.
    // The pointer is handed back so that creating and naming fit in one expression.
    w->setObjectName(QString::number(id));
    // Boxes and buttons as wide as their text: a click anywhere on one reaches it.
    if constexpr (std::is_base_of_v<QAbstractButton, W> && !std::is_base_of_v<QPushButton, W>)
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return w;
}
}  // namespace

// ---- page setup ----

PageSetupDialog::PageSetupDialog(const PrinterRecord& record, QWidget* parent)
    : QDialog(parent), papers_(printer_papers(record)), page_(record.page) {
    setObjectName(QStringLiteral("PageSetup"));
    setWindowTitle(QString::fromStdString(record.device + " on " + record.port));
    paper_ = named(new QComboBox(this), kPaper);
    int current = 0;
    // Box lines and papers_ share their indexes, which the OK handler relies on. printer_papers()
    // includes the record's own paper, so there is a match to select.
    for (size_t i = 0; i < papers_.size(); ++i) {
        paper_->addItem(papers_[i].name());
        if (papers_[i].isEquivalentTo(record.page.pageSize())) current = int(i);
    }
    paper_->setCurrentIndex(current);
    auto* paper_label = new QLabel(QStringLiteral("Pa&per:"), this);
    paper_label->setBuddy(paper_);

    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
    portrait_ = named(new QRadioButton(QStringLiteral("P&ortrait"), orientation), kPortrait);
    landscape_ = named(new QRadioButton(QStringLiteral("&Landscape"), orientation), kLandscape);
    (record.page.orientation() == QPageLayout::Landscape ? landscape_ : portrait_)
        ->setChecked(true);
    auto* orientation_lay = new QVBoxLayout(orientation);
    orientation_lay->addWidget(portrait_);
    orientation_lay->addWidget(landscape_);

    auto* ok = named(new QPushButton(QStringLiteral("&Ok"), this), kOk);
    auto* cancel = named(new QPushButton(QStringLiteral("&Cancel"), this), kCancel);
    ok->setDefault(true);
    // page_ changes only here, so after Cancel page() still returns the layout the dialog was
    // opened with.
    connect(ok, &QPushButton::clicked, this, [this] {
        const int i = paper_->currentIndex();
        if (i >= 0 && size_t(i) < papers_.size()) page_.setPageSize(papers_[size_t(i)]);
        page_.setOrientation(landscape_->isChecked() ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait);
        page_.setMargins(QMarginsF());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(paper_label, 0, 0);
    grid->addWidget(paper_, 0, 1);
    grid->addWidget(orientation, 1, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 2, 1);
}

QPageLayout PageSetupDialog::page() const { return page_; }

// ---- Printer Setup ----

PrinterSetupDialog::PrinterSetupDialog(const PrinterRecord& working, QWidget* parent)
    : QDialog(parent), working_(working) {
    setObjectName(QString::number(kNumber));
    setWindowTitle(QStringLiteral("Printer Setup"));
    list_ = named(new QListWidget(this), kList);
    list_->setMinimumWidth(280);
    auto* label = new QLabel(QStringLiteral("&Printer:"), this);
    label->setBuddy(list_);
    ok_ = named(new QPushButton(QStringLiteral("&Ok"), this), kOk);
    ok_->setDefault(true);
    auto* setup = named(new QPushButton(QStringLiteral("&Setup..."), this), kSetup);
    auto* cancel = named(new QPushButton(QStringLiteral("&Cancel"), this), kCancel);
    auto* help = named(new QPushButton(QStringLiteral("?"), this), kHelp);

    // The dialog closes only when the choice was taken; with no line selected or the printer gone
    // it stays open.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (take_selected(false)) accept();
    });
    connect(setup, &QPushButton::clicked, this, [this] {
        take_selected(true);
        // The dialog stays for OK: the focus goes back to the list and OK is the default.
        list_->setFocus();
        ok_->setDefault(true);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (take_selected(false)) accept();
    });

    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(list_);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok_, setup, cancel, help}) buttons->addWidget(b);
    buttons->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addLayout(buttons);
    fill();
    // Queues added or removed while the dialog is open show up, as the list follows the
    // printer configuration. What the list was filled from is the first answer (asked here,
    // as the list itself was); later ones are asked off the window's thread.
    seen_ = cups_queue_signatures();
    auto* watch = new QTimer(this);
    watch->setInterval(kWatchMs);
    connect(watch, &QTimer::timeout, this, &PrinterSetupDialog::watch_queues);
    watch->start();
}

void PrinterSetupDialog::watch_queues() {
    // One question at a time; a slow or unreachable server never holds up the window.
    if (asking_) return;
    asking_ = true;
    // The dialog may be closed while the question is still out. The thread only carries the
    // guarded pointer; it is tested and used on the application's thread, where the dialog is
    // destroyed too, so it cannot vanish between test and call. For the same reason the answer is
    // posted to qApp and not to the dialog.
    QPointer<PrinterSetupDialog> self(this);
    QThread* asker = QThread::create([self] {
        std::vector<std::string> now = cups_queue_signatures();
        QMetaObject::invokeMethod(
            qApp,
            [self, now = std::move(now)]() mutable {
                if (self) self->queues_now(std::move(now));
            },
            Qt::QueuedConnection);
    });
    // The thread has no parent and deletes itself when done, so closing the dialog does not
    // destroy a thread that is still running.
    connect(asker, &QThread::finished, asker, &QObject::deleteLater);
    asker->start();
}

void PrinterSetupDialog::queues_now(std::vector<std::string> signatures) {
    // Cleared before the early return below; otherwise the first unchanged answer would end the
    // watching for good.
    asking_ = false;
    if (signatures == seen_) return;
    seen_ = std::move(signatures);
    // The line the user was on stays selected when it is still listed.
    std::optional<PrinterEntry> current;
    if (QListWidgetItem* item = list_->currentItem()) {
        const int i = item->data(Qt::UserRole).toInt();
        // Held as a copy, since fill() replaces entries_. It is looked up again by description and
        // port, because its index may have moved when queues came or went.
        if (i >= 0 && size_t(i) < entries_.size()) current = entries_[size_t(i)];
    }
    fill();
    // If the entry is gone, the selection made by fill() stands.
    if (current)
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].description == current->description &&
                entries_[i].port == current->port)
                list_->setCurrentRow(int(i));
}

void PrinterSetupDialog::fill() {
    entries_ = printer_entries();
    list_->clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(printer_entry_line(entries_[i])));
        // The line keeps its printer as data: names with any characters stay choosable.
        item->setData(Qt::UserRole, int(i));
        list_->addItem(item);
    }
    // Falls back from the working record's printer to the default queue and then to the first
    // line.
    const int at = select_printer_entry(entries_, &working_);
    if (at >= 0) list_->setCurrentRow(at);
}

// working_ is assigned only in the last step, so a missing printer or a cancelled page setup
// leaves the earlier choice as it was.
bool PrinterSetupDialog::take_selected(bool setup) {
    QListWidgetItem* item = list_->currentItem();
    if (!item) return false;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || size_t(index) >= entries_.size()) return false;
    const PrinterEntry& e = entries_[size_t(index)];
    // The same printer keeps its page; another starts on its own default paper.
    const bool same = e.description == working_.device && e.port == working_.port;
    // The record copies what it needs from the entry. The windows opened below can let the queue
    // watch run and refill entries_, so e must not be used after this line.
    PrinterRecord chosen = printer_record_for(e, 1, same ? &working_.page : nullptr);
    // The queue may have been removed since the list was filled, so it is asked for again before
    // the choice counts.
    if (!printer_present(chosen)) {
        message_box(this, "Cannot find printer driver.", error_title(),
                    mb::kOk | mb::kIconExclamation);
        return false;
    }
    if (setup) {
        // Opened on chosen and not on working_, so it offers the papers of the printer just
        // selected.
        PageSetupDialog page(chosen, this);
        if (run_print_modal(run_modal, page, PageSetupDialog::kHelpContext) != QDialog::Accepted)
            return false;
        chosen.page = page.page();
    }
    working_ = std::move(chosen);
    return true;
}

// Both texts are read from the working record, so they change after a successful Setup and not
// when another line is merely selected.
QString PrinterSetupDialog::paper_text() const { return paper_name(working_.page); }
QString PrinterSetupDialog::orientation_text() const { return orientation_name(working_.page); }

}  // namespace varnola
