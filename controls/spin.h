#pragma once
// "Spin": the up/down spinner of the entry fields. It never takes the focus.

#include <QTimer>
#include <QWidget>

namespace varnola {

class Spin : public QWidget {
    Q_OBJECT
  public:
    enum Code : int { kUp = 0, kDown = 1 };
    static constexpr int kRepeatMs = 250;     // between repeated steps
    static constexpr int kFastRepeatMs = 50;  // while Ctrl is held

    explicit Spin(QWidget* parent = nullptr);

    // While a half is held: the time until the next repeated step, in ms; else 0.
    int repeat_interval() const { return timer_->isActive() ? timer_->interval() : 0; }

  signals:
    // At the press and then at every repeat until release; `modifiers` are those held then.
    void stepped(int code, Qt::KeyboardModifiers modifiers);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    void repeat();

    int pressed_ = -1;  // the half held down, or -1
    QTimer* timer_;
};

}  // namespace varnola
