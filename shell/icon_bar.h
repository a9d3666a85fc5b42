#pragma once
// The icon bar ("TopControlsWnd"): 50 pixels along the top of the main window with the view
// picker, the three drag sources and the command buttons; buttons that no longer fit when the
// bar is narrowed are replaced by the overflow button 302.

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "controls/icon_menu.h"
#include "platform/clock.h"

namespace varnola {

// An owner-drawn picture button: light grey ground, the picture centred, shifted 2 pixels
// right and down while pressed. Its object name is its number.
class PictureButton : public QAbstractButton {
    Q_OBJECT

  public:
    PictureButton(int id, const char* window_class, QWidget* parent);
    int id() const { return id_; }
    const char* window_class() const { return class_; }
    void set_picture(const QPixmap& picture);
    QSize sizeHint() const override { return {40, 40}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int id_;
    const char* class_;
    QPixmap picture_;
};

// A source for dragging a new Schedule, ToDo or Event onto a day ("SchTodoWnd").
class DragSource : public QWidget {
    Q_OBJECT

  public:
    DragSource(int id, QWidget* parent);
    int id() const { return id_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int id_;
};

class IconBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString hiddenCommands READ hidden_commands_text)
    Q_PROPERTY(bool overflowShown READ overflow_shown)

  public:
    static constexpr int kHeight = 50;

    IconBar(const LocalMoment& today, bool second_overflow_picture, QWidget* parent);

    // The view picker shows the picture of this view (1 to 6).
    void set_view_mode(int view);
    void set_today(const LocalMoment& today);
    // Numbers of the command buttons hidden behind the overflow button, left to right.
    std::vector<int> hidden_commands() const;
    bool overflow_shown() const;
    QString hidden_commands_text() const;
    // Screen point below the utilities button, or below the overflow button that stands in
    // for it, where the utilities popup drops.
    QPoint utilities_anchor() const;

    std::function<void(int)> on_command;
    // Status help for a child (or the bar itself, 301) under the mouse.
    std::function<void(int)> on_hover_help;

  protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void enterEvent(QEnterEvent*) override;

  private:
    void lay_out_overflow();
    // The view picker's and the overflow button's icon menus.
    void pop_up_views();
    void pop_up_hidden();
    IconMenu icon_menu(PictureButton* launcher, const char* name);
    static QString command_text(int command);

    PictureButton* view_picker_;
    PictureButton* overflow_;
    std::vector<PictureButton*> commands_;  // 1504, 1514, 1515, 1516, 1517, 1519
    std::vector<DragSource*> sources_;
    int view_mode_ = 2;
};

// The picture of the today button: weekday name, month name and day in red.
QPixmap today_picture(const LocalMoment& today, QSize size);

}  // namespace varnola
