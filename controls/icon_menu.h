#pragma once
// "icoMenu": a column of pictures that drops out of an icon-bar button. It opens while the
// button is held; dragging over it highlights the item under the pointer (its owner shows the
// item's help) and releasing on an item runs it. Releasing over the button that opened it
// leaves the menu up, so a plain click opens it for a second click on an item.

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace varnola {

struct IconMenuItem {
    QPixmap picture;
    uint16_t command = 0;
    QString text;  // what the item stands for, for the driver's texts and for accessibility
};

// Filled in by the window that opens the menu.
struct IconMenu {
    std::vector<IconMenuItem> items;
    std::function<void(int)> on_command;  // the owner runs the command of the item released on
    std::function<void(int)> on_select;   // the owner shows the help of the highlighted item
    QWidget* launcher = nullptr;          // the control that opened the menu
    QPoint position;                      // screen position of the top left corner
    int item_width = 50;
    int item_height = 50;
    int highlighted = -1;  // -1 for none
    QString name;          // the menu window's object name
};

class IconMenuWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int highlighted READ highlighted)
    Q_PROPERTY(QStringList visibleTexts READ texts)

  public:
    // Opens the menu at its position as a popup taking the pointer. The window deletes
    // itself when it closes.
    static IconMenuWnd* show_icon_menu(IconMenu menu);

    int highlighted() const { return menu_.highlighted; }
    QStringList texts() const;
    // The item under a point of the menu, or -1.
    int item_at(const QPoint& p) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void closeEvent(QCloseEvent*) override;

  private:
    explicit IconMenuWnd(IconMenu menu);
    void highlight(int item);

    IconMenu menu_;
    QPointer<QWidget> launcher_;
};

}  // namespace varnola
