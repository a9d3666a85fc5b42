#pragma once
// "BannerWnd": a line of text running endlessly from right to left on light grey, one step
// every 50 ms.

#include <QBasicTimer>
#include <QString>
#include <QWidget>

namespace varnola {

class BannerWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(int offset READ offset)
    Q_PROPERTY(int step READ step)

  public:
    static constexpr int kTickMs = 50;
    enum Msg : int { kSetText = 1024, kGetText = 1025, kSetStep = 1026, kGetStep = 1027 };

    explicit BannerWnd(QWidget* parent = nullptr);

    // The banner keeps its own copy; an empty text leaves none.
    void set_text(const QString& text);
    QString text() const { return text_; }
    void set_step(int pixels);
    int step() const { return step_; }
    // x of the first copy of the text; never positive.
    int offset() const { return offset_; }
    // Width of one copy of the text in the banner's font.
    int text_width() const;

    // One timer tick: the text moves left by the step.
    void tick();

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;

  private:
    QString text_;
    int offset_ = 0;
    int step_ = 1;
    QBasicTimer timer_;
};

}  // namespace varnola
