#pragma once
// The 3-D group box: an etched frame with its title set into the top edge.

#include <QGroupBox>

namespace varnola {

class GroupBox3D : public QGroupBox {
    Q_OBJECT
  public:
    explicit GroupBox3D(const QString& title, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace varnola
