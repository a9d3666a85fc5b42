/*
 * Shows the installer's windows and connects them to the installation routine. InstallDialog takes
 * the directory and calls run_install on the GUI thread, handing it a DialogInstallUi that turns
 * each request into a window. Because the copying blocks the event loop, clicks and redraws get
 * through only when events are processed explicitly or a modal box is open. The progress window
 * exists between show_progress() and close_progress(), and the calls that use it check its pointer
 * first. Message boxes sit over it while it exists, and over the owner otherwise.
 */
#include "setup/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace varnola::setup {
namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);

// Plain text is forced because Qt would otherwise guess the format, and a path or message that
// looks like markup would be rendered as such. The number becomes the object name, by which the
// widget can be found.
QLabel* add_label(QWidget* parent, const QString& text, const char* number = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (number) label->setObjectName(number);
    return label;
}

QPushButton* add_button(QWidget* parent, const QString& text, const char* number) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(number);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press whichever has the focus. With this off, Enter goes to the button the dialog marks as
    // default.
    button->setAutoDefault(false);
    return button;
}

// The equal stretches on both sides keep the buttons centred. The row has no parent yet; the
// layout it is added to takes ownership.
QHBoxLayout* button_row(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return row;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Sets text and background colours together, so that a dark desktop theme cannot leave light text
// on the light grey. Child widgets inherit the palette.
void apply_grey_look(QWidget* w) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Button}) p.setColor(role, kLightGrey);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void center_over(QWidget* w, const QWidget* over) {
    // The size must be settled before the centre is computed. A box 200 wide over a window 400
    // wide at x = 100 then lands at x = 200.
    w->adjustSize();
    QRect area;
    // A hidden or absent parent has no useful position, so the primary screen is used; without a
    // screen the window stays where it is.
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    QRect r = w->frameGeometry();
    r.moveCenter(area.center());
    w->move(r.topLeft());
}

QPixmap installer_icon() {
    // A leaf of a desk calendar: red binding, white page, a grid of days.
    QPixmap pm(32, 32);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn around the
    // edges of the page.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(3, 5, 25, 24);
    p.fillRect(4, 6, 24, 6, QColor(192, 0, 0));
    p.setPen(kDarkGrey);
    // The red band fills rows 6 to 11, so the grid starts at 12. Steps of 6 put vertical lines at
    // 4, 10, 16 and 22, and steps of 4 put horizontal ones at 12, 16, 20, 24 and 28.
    for (int x = 4; x < 28; x += 6) p.drawLine(x, 12, x, 28);
    for (int y = 12; y < 29; y += 4) p.drawLine(4, y, 27, y);
    p.setPen(Qt::black);
    p.drawLine(9, 2, 9, 8);
    p.drawLine(22, 2, 22, 8);
    return pm;
}

// The built-in frame is switched off because paintEvent() draws its own two-pixel border; the
// margins keep the text clear of it.
SunkenEdit::SunkenEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(3, 2, 3, 2);
}

void SunkenEdit::paintEvent(QPaintEvent* event) {
    // The base class paints first, since its background would otherwise cover the border.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Dark lines at the top and left with light ones at the bottom and right make the field look
    // pressed in. The light lines are drawn second and so own the two shared corners. The inner
    // ring repeats the pattern in black and light grey.
    p.setPen(kDarkGrey);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect in = r.adjusted(1, 1, -1, -1);
    p.setPen(Qt::black);
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(kLightGrey);
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());
}

// Builds the box for any MessageText: the type picks the icon, and yes_no picks between a Yes/No
// pair and a single Ok. The answer is returned as the result code of exec().
MessageDialog::MessageDialog(const MessageText& message, QWidget* parent) : QDialog(parent) {
    setObjectName("2048");
    setWindowTitle(qs(message.title));
    apply_grey_look(this);
    auto* icon = new QLabel(this);
    icon->setObjectName("1211");
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    switch (message.type) {
        case MsgType::Stop:
            which = QStyle::SP_MessageBoxCritical;
            break;
        case MsgType::Question:
            which = QStyle::SP_MessageBoxQuestion;
            break;
        case MsgType::Exclamation:
            which = QStyle::SP_MessageBoxWarning;
            break;
        case MsgType::Information:
            break;
    }
    icon->setPixmap(style()->standardIcon(which).pixmap(32, 32));
    auto* text = add_label(this, qs(message.text), "1210");
    text->setWordWrap(true);
    text->setMaximumWidth(360);

    // All three buttons are always created, each with its own object name, and those without a
    // text are hidden. An Ok message therefore shows only 1500.
    const char* numbers[] = {"1500", "1501", "1502"};
    QString texts[3];
    int results[3] = {kResultOk, 0, 0};
    if (message.yes_no) {
        texts[0] = "&Yes", texts[1] = "&No";
        results[0] = kResultYes, results[1] = kResultNo;
    } else {
        texts[0] = "&Ok";
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (int i = 0; i < 3; ++i) {
        QPushButton* b = add_button(this, texts[i], numbers[i]);
        b->setVisible(!texts[i].isEmpty());
        if (i == 0) b->setDefault(true);
        // Copied into a local so that the lambda captures the value; the results array is gone by
        // the time a button is clicked.
        int result = results[i];
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
    }
    row->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    // As wide as its title needs beside the frame's buttons, so the title is never cut.
    layout->addSpacerItem(new QSpacerItem(title_width(windowTitle(), font()), 0,
                                          QSizePolicy::Fixed, QSizePolicy::Fixed));
    // The window follows the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int title_width(const QString& title, const QFont& font) {
    // The window manager's title font is usually the same size or bold: measured bold, with
    // room for its close, maximise and minimise buttons.
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 110;
}

// Blocks until the box is answered, running its own event loop meanwhile. Escape ends the box the
// same way as closing its frame, so it too counts as No or Ok.
int show_message(QWidget* parent, const MessageText& message) {
    MessageDialog box(message, parent);
    center_over(&box, parent);
    int r = box.exec();
    // Closing the box by the window frame answers as its last button would.
    if (r == QDialog::Rejected) return message.yes_no ? kResultNo : kResultOk;
    return r;
}

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("EXITMSG");
    setWindowTitle("Varnola -  Install");
    apply_grey_look(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(add_label(this, "Please wait while Varnola is being installed."));
    line105_ = add_label(this, {}, "105");
    line106_ = add_label(this, {}, "106");
    // The minimum width keeps the window from starting narrow while both lines are still empty.
    for (QLabel* l : {line105_, line106_}) {
        l->setMinimumWidth(340);
        layout->addWidget(l);
    }
    QPushButton* stop = add_button(this, "Stop Installation", "2");
    layout->addLayout(button_row({stop}));
    // The click does not interrupt anything itself. It sets a flag that the installation reads
    // through stop_requested(), and only after the question was answered Yes. The handler runs
    // while events are being processed, so copying waits until the question is closed.
    connect(stop, &QPushButton::clicked, this, [this] {
        if (show_message(this, message_text(Msg::ReallyQuit)) == kResultYes) stop_ = true;
    });
}

void ProgressDialog::set_lines(const QString& line105, const QString& line106) {
    line105_->setText(line105);
    line106_->setText(line106);
}

void ProgressDialog::set_line105(const QString& line105) { line105_->setText(line105); }

void ProgressDialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // Read by show_progress(), which waits for the first real paint before copying begins.
    painted_ = true;
}

InsertDiskDialog::InsertDiskDialog(const QString& source_name, const QString& source_path,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName("INSERTDRIVE");
    setWindowTitle("Varnola - Install");
    apply_grey_look(this);
    auto* layout = new QVBoxLayout(this);
    QString text = QString::fromUtf8(
                       "Could not find file %1.\nPlease insert Varnola Install diskette in the "
                       "following drive.")
                       .arg(source_name);
    layout->addWidget(add_label(this, text, "310"));
    auto* edit = new SunkenEdit(this);
    edit->setObjectName("311");
    edit->setText(source_path);
    layout->addWidget(edit);
    QPushButton* ok = add_button(this, "&Ok", "1");
    ok->setDefault(true);
    QPushButton* cancel = add_button(this, "&Cancel", "2");
    layout->addLayout(button_row({ok, cancel}));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The text is resolved to a directory if possible and otherwise used as typed, so the installation
// can look there and ask again. The result always ends in a slash: "/mnt/disk" becomes
// "/mnt/disk/".
std::string InsertDiskDialog::source_path() const {
    std::string text = findChild<QLineEdit*>("311")->text().toStdString();
    std::string path;
    if (!resolve_directory_text(text, path)) path = text;
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

ByeDialog::ByeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("BYEMSG");
    setWindowTitle("Varnola - Install");
    apply_grey_look(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(installer_icon());
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(add_label(this, "Varnola installed successfully!"), 1);
    QPushButton* ok = add_button(this, "&Ok", "124");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(button_row({ok}));
}

// Covers a run that ended without close_progress(). Deleting a null pointer does nothing, and
// deleting the window also detaches it from its owner, so Qt does not delete it again.
DialogInstallUi::~DialogInstallUi() { delete progress_; }

int DialogInstallUi::message(Msg msg, const std::string& arg) {
    return show_message(progress_ ? static_cast<QWidget*>(progress_) : owner_,
                        message_text(msg, arg));
}

void DialogInstallUi::show_progress() {
    progress_ = new ProgressDialog(owner_);
    center_over(progress_, owner_);
    progress_->show();
    // The copying starts at once and lets events through only between files: the window
    // is drawn now, or the first (largest) file would run under an empty frame.
    for (int i = 0; i < 10 && !progress_->painted(); ++i) {
        // User input is held back, not discarded: a click on Stop made this early is delivered by
        // a later pump().
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        if (!progress_->painted() && progress_->isVisible()) progress_->repaint();
    }
}

void DialogInstallUi::status(const std::string& line105, const std::string& line106) {
    if (progress_) progress_->set_lines(qs(line105), qs(line106));
}

void DialogInstallUi::status_line105(const std::string& line105) {
    if (progress_) progress_->set_line105(qs(line105));
}

// Handles every pending event, user input included; a click on Stop takes effect through this
// call.
void DialogInstallUi::pump() { QCoreApplication::processEvents(); }

bool DialogInstallUi::stop_requested() { return progress_ && progress_->stop_requested(); }

// source_path goes both ways: it is offered as the initial text and replaced only on Ok. After
// Cancel it is unchanged and the result is false.
bool DialogInstallUi::ask_diskette(const std::string& source_name, std::string& source_path) {
    InsertDiskDialog dialog(qs(source_name), qs(source_path), owner_);
    center_over(&dialog, owner_);
    if (dialog.exec() != QDialog::Accepted) return false;
    source_path = dialog.source_path();
    return true;
}

void DialogInstallUi::close_progress() {
    delete progress_;
    // The pointer must be cleared, because later status calls test it and the destructor deletes
    // it.
    progress_ = nullptr;
}

void DialogInstallUi::goodbye() {
    ByeDialog bye(owner_);
    center_over(&bye, owner_);
    bye.exec();
}

InstallDialog::InstallDialog(std::string source_path, std::string settings_dir, MenuFolders menu,
                             QWidget* parent)
    : QDialog(parent),
      source_path_(std::move(source_path)),
      settings_dir_(std::move(settings_dir)),
      menu_(std::move(menu)) {
    setObjectName("VSETUP");
    setWindowTitle("Varnola Install");
    apply_grey_look(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(add_label(this, "Varnola will be installed in directory:", "105"));
    directory_ = new SunkenEdit(this);
    directory_->setObjectName("104");
    // The limit is set before the text, so it applies to the proposed directory as well as to what
    // is typed.
    directory_->setMaxLength(kMaxDirectoryText);
    directory_->setMinimumWidth(300);
    directory_->setText(default_directory());
    // With the proposal selected and the field focused, typing replaces it at once.
    directory_->selectAll();
    layout->addWidget(directory_);
    layout->addWidget(
        add_label(this, "Edit directory name if required, then click on Install.", "106"));
    install_ = add_button(this, "&Install", "1");
    install_->setDefault(true);
    cancel_ = add_button(this, "&Cancel", "2");
    layout->addLayout(button_row({install_, cancel_}));
    connect(install_, &QPushButton::clicked, this, &InstallDialog::install);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    directory_->setFocus();
}

QString InstallDialog::default_directory() { return QDir::homePath() + "/varnola"; }

void InstallDialog::install() {
    // run_install processes events while this window is still open, so an enabled Install button
    // could start a second run inside the first.
    install_->setEnabled(false);
    cancel_->setEnabled(false);
    InstallSetup setup{directory_->text().toStdString(), source_path_, settings_dir_, menu_};
    DialogInstallUi ui(this);
    outcome_ = run_install(system_file_io(), ui, setup);
    // Nothing was begun, so the window stays open and the directory can be changed for another
    // try.
    if (outcome_ == InstallOutcome::NotStarted) {
        install_->setEnabled(true);
        cancel_->setEnabled(true);
        return;
    }
    // Every other outcome closes the window as accepted, a failed one included; outcome_ is what
    // tells them apart.
    accept();
}

}  // namespace varnola::setup
