#pragma once
// The program's own message box (dialog 2048): a modal box that sizes itself to its text,
// with "&Ok" or "&Yes" and "&No", one of four standard icons, on light grey. The shell's
// WidgetPrompter shows every Prompt through it and opens the wait windows.

#include <QDialog>
#include <QSize>
#include <QString>
#include <QWidget>

#include "platform/prompter.h"

class QLabel;
class QPushButton;

namespace varnola {

// Control numbers of dialog 2048 (its object names, as for every dialog).
namespace ctl2048 {
constexpr int kText = 1210;
constexpr int kIcon = 1211;
constexpr int kFirstButton = 1500;  // 1500, 1501, 1502
}  // namespace ctl2048

// The size of text drawn word-wrapped within width pixels in font, lines broken at "\n" and
// tabs expanded to every eighth average character width. Plain text. The message box
// measures and draws with the same layout, so what is measured is what is drawn.
QSize measure_message(const QFont& font, const QString& text, int width);

// The text field of the box: draws its text as measure_message lays it out.
class MessageText final : public QWidget {
  public:
    MessageText(const QString& text, QWidget* parent);
    const QString& text() const { return text_; }
    // Lays the text out within wrap_width and returns its size; drawing keeps that layout.
    QSize fit(int wrap_width);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString text_;
    int wrap_width_ = 0;
};

class MessageBoxDialog final : public QDialog {
  public:
    // Builds and sizes the box for prompt; owner may be null. Run it with exec(), whose
    // result is 6 ("&Ok", "&Yes") or 7 ("&No").
    MessageBoxDialog(QWidget* owner, const Prompt& prompt);

    bool yes_no() const { return yes_no_; }

    void reject() override;  // Escape, the close button: 6 in an "&Ok" box, 7 in a Yes/No box

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void fit_to_text();
    void centre_over_owner(QWidget* owner);

    bool yes_no_;
    MessageText* text_;
    QLabel* icon_;
    QPushButton* buttons_[3];
};

// Shows prompt in a MessageBoxDialog over owner and returns its answer.
int run_message_box(QWidget* owner, const Prompt& prompt);

// Shows prompts in the program's own boxes and wait windows. Without a QApplication
// (nothing can be shown) a box answers 0.
class WidgetPrompter final : public Prompter {
  public:
    int show(const Prompt& prompt) override;
    std::unique_ptr<WaitWindow> open_wait_window(QObject* owner) override;
};

}  // namespace varnola
