#pragma once
// "VcrToolWnd": the navigation bar. A row of cells, each a button for a command; a held
// button repeats its command; a floating bar can be dragged by any button.

#include <QElapsedTimer>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace varnola {

class VcrToolWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QString commands READ commands_text)
    Q_PROPERTY(bool floating READ floating)
    Q_PROPERTY(QString disabledCommands READ disabled_commands_text)

  public:
    // Messages of the bar.
    enum Msg : int {
        kSetImage = 1025,  // w command, payload QPixmap: set the image or append a button
        kRemove = 1026,    // w command
        kSetOwner = 1027,
        kSetCellSize = 1028,  // w: width low 16 bits, height high 16 bits
        kGetCellSize = 1029,
        kSetPerRow = 1030,
        kGetLayout = 1031,  // result: buttons per row
        kSetOptions = 1032,
        kGetOptions = 1033,
        kInsert = 1034,  // w command, l position, payload QPixmap
        kCount = 1035,
    };
    static constexpr uint32_t kOptionMenu = 0x2;  // bit 1: the right-click menu
    static constexpr int kRepeatMs = 1000;
    static constexpr int kRepeatCtrlMs = 300;
    static constexpr int kDragWaitMs = 180;

    // Fixed (a child of the main window) or floating (a window of its own); the main window
    // moves the bar between the two forms when command 1547 toggles it.
    explicit VcrToolWnd(bool floating, QWidget* parent = nullptr);

    // The four standard buttons: 1588, 1589, 1590, 1591.
    void add_standard_buttons();
    void set_image(int command, const QPixmap& image);
    void insert_button(int command, int position, const QPixmap& image);
    void remove_button(int command);
    // A disabled button is drawn grey and ignores presses (Zoom In at the finest step).
    void set_button_enabled(int command, bool enabled);
    bool button_enabled(int command) const;
    bool has_button(int command) const;
    int button_count() const { return int(buttons_.size()); }
    void set_cell_size(QSize s);
    QSize cell_size() const { return cell_; }
    void set_per_row(int n);
    void set_options(uint32_t o) { options_ = o; }
    uint32_t options() const { return options_; }
    bool floating() const { return isWindow(); }
    void set_drawing_suspended(bool s);

    // The owner's side: commands, the status help of a button under the pointer, and the
    // float/fix toggle (command 1547).
    std::function<void(int)> on_command;
    std::function<void(int)> on_hover;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QString window_class() const { return QStringLiteral("VcrToolWnd"); }
    QString commands_text() const;
    QString disabled_commands_text() const;
    QRect cell_rect(int index) const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // A floating bar is never lost by closing it: it asks its owner to fix it again (1547).
    void closeEvent(QCloseEvent* e) override;

  private:
    struct Button {
        int command = 0;
        QPixmap image;
        bool disabled = false;
    };
    int index_at(QPoint p) const;
    void fire();
    void repeat_tick();
    void start_press();

    std::vector<Button> buttons_;
    QSize cell_{50, 20};
    int per_row_ = 4;
    uint32_t options_ = kOptionMenu;
    bool suspended_ = false;
    int pressed_ = -1;  // index of the held button
    int hover_ = -1;
    bool waiting_ = false;  // a floating bar's first 180 ms
    bool dragging_ = false;
    QPoint press_global_;
    QPoint press_window_pos_;
    QTimer repeat_;
    QTimer wait_;
};

}  // namespace varnola
