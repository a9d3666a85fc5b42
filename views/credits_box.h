#pragma once
// The credits box: three icons on a cyan ground and the authors' line. Any key or click
// closes it. It opens for a Shift double click on one of three days of the year.

#include <QDialog>

#include "dates/cal_types.h"

namespace varnola {

// 14 February, 1 April and 31 October.
bool is_credits_day(CalDate day);

class CreditsBox : public QDialog {
    Q_OBJECT

  public:
    explicit CreditsBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override { accept(); }
    void mousePressEvent(QMouseEvent*) override { accept(); }
};

}  // namespace varnola
