#pragma once
// "MeterWnd": a progress meter showing "N% Done" over a done and a remaining part.

#include <QColor>
#include <QWidget>

namespace varnola {

class MeterWnd : public QWidget {
    Q_OBJECT
  public:
    enum Msg : int {
        kSetRange = 1024,
        kGetRange = 1025,
        kSetPosition = 1026,
        kGetPosition = 1027,
        kSetDoneColour = 1028,
        kGetDoneColour = 1029,
        kSetRemainingColour = 1030,
        kGetRemainingColour = 1031,
        kSetShown = 1032,
        kGetShown = 1033,
        kAdvance = 1034,
    };

    explicit MeterWnd(QWidget* parent = nullptr);

    // Every setter repaints at once.
    void set_range(uint16_t r);
    uint16_t range() const { return range_; }
    void set_position(uint16_t p);
    uint16_t position() const { return position_; }
    void set_done_colour(const QColor& c);
    QColor done_colour() const { return done_; }
    void set_remaining_colour(const QColor& c);
    QColor remaining_colour() const { return remaining_; }
    void set_shown(uint16_t s);
    uint16_t shown() const { return shown_; }
    // Advances the position by one; returns the old position.
    uint16_t advance();

    // position × 100 / range, at most 100; a range of 0 shows 0.
    int percentage() const;
    // The text shown: "N% Done".
    QString text() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    uint16_t range_ = 100;
    uint16_t position_ = 0;
    QColor done_{255, 0, 0};
    QColor remaining_{0, 0, 255};
    uint16_t shown_ = 1;
};

}  // namespace varnola
