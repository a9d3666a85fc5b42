#pragma once
// The drag behaviour of the three Activity icons ("SchTodoWnd" 2280 Schedule, 2281 ToDo,
// 2282 Event): a press captures the pointer, the window under it is asked for a
// DateDropBlock (message 1038), and a release over a window that gave one hands the block
// on. The icons themselves are painted by whoever places them; while dragged, an icon's
// property "pressed" is true so that it draws its pressed form.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "views/date_drop.h"

namespace varnola {

inline constexpr int kIconSchedule = 2280;
inline constexpr int kIconToDo = 2281;
inline constexpr int kIconEvent = 2282;

// The kind an icon prepares, nothing for another number.
std::optional<NewKind> icon_kind(int icon_id);

// True for the child ids that answer 1038: the month grids (700..702, 400..412), the Month
// view grid (230), the Week view (200), the Day view's grid (801), the Chart area (902), the
// Activity lists (800) and the ToDo list (100).
bool is_drop_target_id(int id);

// Asks the drop target under a screen point for its block: the widget there or the nearest
// of its parents whose object name is a drop target id.
std::optional<DateDropBlock> drop_block_at(QPoint screen);

class ActivityIconDrag : public QObject {
    Q_OBJECT

  public:
    // Watches `icon` (whose object name is its id) and calls on_drop for a release over a
    // target that gave a block.
    ActivityIconDrag(QWidget* icon, std::function<void(const DateDropBlock&, NewKind)> on_drop);

    bool dragging() const { return dragging_; }
    bool over_target() const { return over_target_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QPointer<QWidget> icon_;
    NewKind kind_;
    std::function<void(const DateDropBlock&, NewKind)> on_drop_;
    bool dragging_ = false;
    bool over_target_ = false;
};

}  // namespace varnola
