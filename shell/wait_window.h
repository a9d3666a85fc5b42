#pragma once
// The wait window (dialog 2063 "Please Wait ..."): modeless, light grey, two centred lines
// of text, no buttons, no input. Long operations open it, write progress into its lines and
// close it at the end.

#include <QDialog>
#include <QPointer>
#include <QString>

#include "platform/prompter.h"

class QLabel;

namespace varnola {

namespace ctl2063 {
constexpr int kLine1 = 2078;
constexpr int kLine2 = 2079;
}  // namespace ctl2063

class WaitDialog final : public QDialog {
  public:
    explicit WaitDialog(QWidget* owner);
    QLabel* line1() const { return line1_; }
    QLabel* line2() const { return line2_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;  // takes no input
    void closeEvent(QCloseEvent* e) override;   // only the program closes it

  private:
    friend void close_wait_window(const QPointer<WaitDialog>& w);
    bool closing_ = false;
    QLabel* line1_;
    QLabel* line2_;
};

// The operations on a wait window. Each does nothing when the window no longer exists.
QPointer<WaitDialog> open_wait_window(QWidget* owner);
void set_wait_line1(const QPointer<WaitDialog>& w, const QString& text);
void set_wait_line2(const QPointer<WaitDialog>& w, const QString& text);
QLabel* wait_line2(const QPointer<WaitDialog>& w);  // null when the window is gone
void close_wait_window(const QPointer<WaitDialog>& w);

// The WaitWindow handle the WidgetPrompter hands out.
class WidgetWaitWindow final : public WaitWindow {
  public:
    explicit WidgetWaitWindow(QWidget* owner) : w_(open_wait_window(owner)) {}
    ~WidgetWaitWindow() override { close(); }
    void set_line1(const std::string& text) override;
    void set_line2(const std::string& text) override;
    bool exists() const override { return !w_.isNull(); }
    void close() override { close_wait_window(w_); }
    WaitDialog* dialog() const { return w_.data(); }

  private:
    QPointer<WaitDialog> w_;
};

}  // namespace varnola
