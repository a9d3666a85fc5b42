#pragma once
// "TabSetWnd": a column header whose dividers the user drags; the dividers are kept as
// percentages of the width so they follow the window's size.

#include <QWidget>
#include <array>

namespace varnola {

class TabSetWnd : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxDividers = 6;
    static constexpr int kCaptionEnd = 4095;  // the last caption runs to here
    static constexpr int kSetTabsToDefault = 1013;
    enum Msg : int {
        kGetDivider = 1025,
        kSetPercent = 1026,
        kGetCount = 1027,
        kSetCount = 1028,
        kDrawCaption = 1029,
        kSetMinimumX = 1030,
        kGetMinimumX = 1031,
    };
    // Codes of the notifications to the parent.
    enum Code : int { kDividersMoved = 1, kCaptionsNeeded = 2, kResetRequested = 3 };
    struct Divider {
        int percent = 0;  // of the width
        int x = 0;        // pixels
    };

    explicit TabSetWnd(QWidget* parent = nullptr);

    int count() const { return count_; }
    // More dividers than the header holds are cut to kMaxDividers. No repaint.
    void set_count(int n);
    // Divider i, or {0, 0} when i is not below the count.
    Divider divider(int i) const;
    // REQUIRES i < kMaxDividers (others are ignored); x follows as percent × width / 100.
    void set_percent(int i, int percent);
    int minimum_x() const { return minimum_x_; }
    void set_minimum_x(int x) { minimum_x_ = x; }
    // Caption i, drawn between divider i and the next one; ignored for i not below count.
    void set_caption(int i, const QString& text);
    // The divider under a pointer at x (within 3 pixels), the last tested first; or -1.
    int divider_at(int x) const;

  signals:
    void notify(int code);

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    int count_ = 0;
    int minimum_x_ = 0;
    int width_ = 0;
    std::array<Divider, kMaxDividers> dividers_{};
    std::array<QString, kMaxDividers> captions_;
    int dragging_ = -1;  // the divider held, or -1
    int drag_line_ = 0;  // where the tracking line stands
};

}  // namespace varnola
