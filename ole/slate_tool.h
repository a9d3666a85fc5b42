#pragma once
// "VEOLETOOL": the one tool window of all open slates. Six buttons in 3 columns and 2 rows
// post commands 901 to 906 to the slate that owns it; 906 pops up Cascade, Tile and Links.
// Pressing outside the buttons and dragging moves it (an outline follows the mouse).

#include <QPointer>
#include <QWidget>

class QRubberBand;

namespace varnola {

class SlateWindow;

class SlateTool : public QWidget {
    Q_OBJECT
  public:
    // The tool window, made on first use.
    static SlateTool* instance();
    // Destroys it (the last slate closed).
    static void destroy();

    SlateWindow* owner() const { return owner_; }
    void set_owner(SlateWindow* slate);
    // The button under a point (0 for none).
    int button_at(const QPoint& p) const;
    QRect button_rect(int command) const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    SlateTool();
    QPointer<SlateWindow> owner_;
    int pressed_ = 0;
    int hovered_ = 0;
    bool dragging_ = false;
    QPoint press_global_;
    QPoint press_pos_;
    QRubberBand* outline_ = nullptr;
};

}  // namespace varnola
