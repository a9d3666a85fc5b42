/*
 * Keeps one window up through a text import and turns its buttons into answers for the importing
 * code. set_form() relabels the same five buttons and switches the meter, top text and title, so
 * what a button means depends on form_. ask_type() and show_error() block in wait(), a local event
 * loop that a click or a close ends with a button id, and then put the progress form back.
 * show_progress() does not wait: a Cancel pressed there is kept in cancel_ until take_cancel()
 * collects it.
 */
#include "views/exchange/record_type_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "controls/look.h"
#include "controls/meter_wnd.h"
#include "exchange/text_fields.h"
#include "platform/string_table.h"

namespace varnola {

RecordTypeWindow::RecordTypeWindow(const RegionalSettings& regional, QWidget* parent)
    : QDialog(parent), regional_(regional) {
    setObjectName(QString::number(kDialog));
    setFixedSize(440, 220);
    setWindowModality(Qt::ApplicationModal);
    auto make_label = [this](int id, const QRect& r) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::number(id));
        l->setGeometry(r);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    text3_ = make_label(kText3, QRect(12, 8, 416, 20));
    text1_ = make_label(kText1, QRect(12, 30, 416, 20));
    text2_ = make_label(kText2, QRect(12, 52, 416, 96));
    meter_ = new MeterWnd(this);
    meter_->setObjectName(QString::number(kMeter));
    meter_->setGeometry(12, 150, 416, 18);
    meter_->set_range(1000);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::number(kButton1 + i));
        b->setGeometry(12 + i * 84, 182, 76, 26);
        b->setAutoDefault(false);
        const int id = kButton1 + i;
        // An id handed to the loop becomes the result of wait(). Cancel in the progress form has
        // no loop to end, so it leaves a flag instead, and "?" in the prompt form returns early so
        // that the question stays open.
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (form_ == Form::Progress && id == kButton1) {
                cancel_ = true;
                return;
            }
            if (form_ == Form::Prompt && id == kButton5) {
                if (help) help(kDialog);
                return;
            }
            if (loop_) loop_->exit(id);
        });
        buttons_[i] = b;
    }
    apply_program_look(this);
    // Comes last because set_form() touches the buttons, the meter and the top label, and also
    // shows the window: it is on screen once constructed.
    set_form(Form::Progress);
}

QString RecordTypeWindow::form_name() const {
    switch (form_) {
        case Form::Prompt:
            return QStringLiteral("prompt");
        case Form::Progress:
            return QStringLiteral("progress");
        case Form::Error:
            return QStringLiteral("error");
    }
    return {};
}

void RecordTypeWindow::set_form(Form f) {
    form_ = f;
    static const char* const kPrompt[] = {"&Schedule", "&Todo", "&Event", "&Abort", "?"};
    static const char* const kError[] = {"&Cancel", "C&ontinue", "&Help", "", ""};
    // An empty label hides its button, so the error form shows three buttons and the progress form
    // just the first.
    for (int i = 0; i < 5; ++i) {
        const char* text = f == Form::Prompt  ? kPrompt[i]
                           : f == Form::Error ? kError[i]
                                              : (i == 0 ? "&Cancel" : "");
        buttons_[i]->setText(QString::fromUtf8(text));
        buttons_[i]->setVisible(*text != 0);
    }
    meter_->setVisible(f == Form::Progress);
    text3_->setVisible(f == Form::Error);
    setWindowTitle(
        QString::fromStdString(f == Form::Prompt  ? load_string(exchange_text::kRecordType)
                               : f == Form::Error ? std::string("Error")
                                                  : load_string(exchange_text::kImporting)));
    if (!isVisible()) show();
}

// loop_ points at a local object, so it is cleared before returning. The buttons and reject() take
// a null loop_ to mean that nobody is waiting.
int RecordTypeWindow::wait() {
    QEventLoop loop;
    loop_ = &loop;
    raise();
    activateWindow();
    const int id = loop.exec();
    loop_ = nullptr;
    return id;
}

uint8_t RecordTypeWindow::ask_type(const TaskRecord& r) {
    set_form(Form::Prompt);
    text1_->setText(QString::fromStdString(load_string(exchange_text::kSpecifyType)));
    const std::string lines = field_name(0) + "\t:\t" + r.description + "\n" + field_name(3) +
                              "\t:\t" + format_date(r.start_date, regional_) + "\n" +
                              field_name(5) + "\t:\t" + format_date(r.stop_date, regional_) + "\n" +
                              field_name(4) + "\t:\t" + format_time(r.start_time, regional_) +
                              "\n" + field_name(6) + "\t:\t" + format_time(r.stop_time, regional_);
    // Tabs line the values up in the label as they do in a message box.
    text2_->setText(QString::fromStdString(lines).replace('\t', QStringLiteral("    ")));
    buttons_[0]->setFocus();
    const int id = wait();
    set_form(Form::Progress);
    // Button 4, which a close or Escape also reports here, falls to the default: 0 is none of the
    // three kinds.
    switch (id) {
        case kButton1:
            return TaskRecord::kKindSchedule;
        case kButton2:
            return TaskRecord::kKindToDo;
        case kButton3:
            return TaskRecord::kKindEvent;
        default:
            return 0;
    }
}

// The share is clamped and scaled to the meter's range of 1000: 0.25 gives 250, -0.1 gives 0 and
// 1.2 gives 1000.
void RecordTypeWindow::show_progress(const std::string& text, double share) {
    if (form_ != Form::Progress) set_form(Form::Progress);
    text1_->clear();
    text2_->setText(QString::fromStdString(text));
    meter_->set_position(uint16_t(share < 0 ? 0 : share > 1 ? 1000 : share * 1000));
    // Painted at once, since the caller may go on reading without returning to an event loop that
    // would deliver an ordinary update.
    text2_->repaint();
    meter_->repaint();
}

// Missing texts leave their labels empty and a fourth is ignored. The first goes to text3_, which
// lies above the other two.
bool RecordTypeWindow::show_error(const std::vector<std::string>& texts) {
    set_form(Form::Error);
    text3_->setText(QString::fromStdString(texts.size() > 0 ? texts[0] : std::string()));
    text1_->setText(QString::fromStdString(texts.size() > 1 ? texts[1] : std::string()));
    text2_->setText(QString::fromStdString(texts.size() > 2 ? texts[2] : std::string()));
    buttons_[1]->setFocus();
    const int id = wait();
    set_form(Form::Progress);
    // Help is asked for after the wait is over, and the import then goes on as for Continue.
    if (id == kButton3 && help) help(kDialog);
    return id == kButton2 || id == kButton3;
}

bool RecordTypeWindow::take_cancel() {
    const bool c = cancel_;
    cancel_ = false;
    return c;
}

void RecordTypeWindow::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps Qt from closing the window; reject() then turns the close into a
    // Cancel.
    e->ignore();
    reject();
}

void RecordTypeWindow::reject() {
    // Closing the window or Escape is Cancel (Abort in the prompt form); the window stays
    // until the import ends.
    if (loop_)
        loop_->exit(form_ == Form::Prompt ? kButton4 : kButton1);
    else
        cancel_ = true;
}

}  // namespace varnola
