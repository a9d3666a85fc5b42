#pragma once
// "IntSpinWnd": a small unsigned number typed or stepped with a spinner, capped at a maximum.

#include <QLineEdit>
#include <QWidget>

#include "controls/spin.h"

namespace varnola {

class IntSpinWnd : public QWidget {
    Q_OBJECT
  public:
    enum Id : int { kSpin = 400, kEdit = 401 };
    static constexpr int kTypedLength = 2;  // characters the user may type
    enum Msg : int {
        kNotifyValue = 1524,
        kGetValue = 1525,
        kSetValue = 1526,
        kSetMaximum = 1527,
        kGetMaximum = 1528,
    };

    explicit IntSpinWnd(QWidget* parent = nullptr);

    uint16_t value() const { return value_; }
    // Sets the value (capped at the maximum) and returns the previous one.
    uint16_t set_value(uint16_t v);
    uint16_t maximum() const { return maximum_; }
    void set_maximum(uint16_t m);
    // One spinner step; a step below 0 wraps past the maximum and so becomes the maximum.
    void step(int delta);

  signals:
    void value_changed(uint16_t v);  // 1524
    void notify(int message, int id, quint32 value);

  protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

  private:
    void changed(bool rewrite);

    uint16_t value_ = 0;
    uint16_t maximum_ = 0xFFFF;
    QLineEdit* edit_;
    Spin* spin_;
};

}  // namespace varnola
