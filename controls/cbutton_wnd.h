#pragma once
// "CButtonWnd": a check square joined to a push button. The square toggles a mark and
// sends the control's id; the button sends id + 1. From the keyboard the control is a Tab
// stop: Space toggles the square, and the caption's access key (Alt+E for "R&epeat...")
// presses the button, from wherever the focus is in the window.

#include <QWidget>
#include <array>

class QShortcut;

namespace varnola {

class CButtonWnd : public QWidget {
    Q_OBJECT
  public:
    enum Msg : int { kGetCheck = 1024, kSetCheck = 1025 };
    enum Flag : uint8_t { kPressed = 1, kEnabled = 4, kChecked = 8 };

    // `id` is the control number; the caption is kept to 63 bytes as the block holds it.
    CButtonWnd(int id, const QString& caption, QWidget* parent = nullptr);

    int id() const { return id_; }
    // 8 when checked, else 0.
    int check_state() const { return check_flags_ & kChecked; }
    bool is_checked() const { return check_flags_ & kChecked; }
    void set_checked(bool on);
    QString caption() const;
    void set_caption(const QString& text);
    uint8_t check_flags() const { return check_flags_; }
    uint8_t button_flags() const { return button_flags_; }

  signals:
    // The command message to the parent: id for the square, id + 1 for the button.
    void command(int command);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

  private:
    int id_;
    uint8_t check_flags_ = kEnabled;
    uint8_t button_flags_ = kEnabled;
    uint16_t command_ = 0;
    std::array<char, 64> caption_{};
    QShortcut* access_key_;

    // The button part's command, when that part is enabled.
    void press_button();
};

// The check pictures of the check button: 1232 checked, 1233 not.
void draw_check_picture(class QPainter& p, const QRect& r, bool checked);

}  // namespace varnola
