/*
 * Lets an icon widget be dragged onto a calendar view. An event filter on the icon follows press,
 * move and release; the pointer grab taken at the press keeps those events coming while the
 * pointer is over other widgets. At each move and again at the release, the target under the
 * pointer is asked by message for its date block, and a block given at the release goes to the
 * callback with the icon's kind.
 */
#include "views/activity_drag.h"

#include <QApplication>
#include <QMouseEvent>

#include "platform/messages.h"

namespace varnola {

std::optional<NewKind> icon_kind(int icon_id) {
    switch (icon_id) {
        case kIconSchedule:
            return NewKind::Schedule;
        case kIconToDo:
            return NewKind::ToDo;
        case kIconEvent:
            return NewKind::Event;
        default:
            return std::nullopt;
    }
}

bool is_drop_target_id(int id) {
    return (id >= 700 && id <= 702) || (id >= 400 && id <= 412) || id == 230 || id == 200 ||
           id == 801 || id == 902 || id == 800 || id == 100;
}

std::optional<DateDropBlock> drop_block_at(QPoint screen) {
    for (QWidget* w = QApplication::widgetAt(screen); w; w = w->parentWidget()) {
        bool numeric = false;
        const int id = w->objectName().toInt(&numeric);
        // A widget that is no target only passes the search on to its parent. The first target id
        // ends it, even when that target gives no block, so an outer target is never asked in its
        // place.
        if (!numeric || !is_drop_target_id(id)) continue;
        // A list box 100 takes drops only when its window is a ToDo list (kind 1): the
        // Resource List's list refuses them.
        constexpr int kListKindQuestion = 1028;
        if (id == 100 && send_message(w, kListKindQuestion) != 1) return std::nullopt;
        const QPoint local = w->mapFromGlobal(screen);
        MessageReply r = send_message_reply(w, msg::kDateDropBlock, local.x(), local.y());
        // A reply that carries some other payload type casts to null and counts as no block.
        if (auto* block =
                r.reply ? dynamic_cast<ValuePayload<DateDropBlock>*>(r.reply.get()) : nullptr)
            return block->value;
        return std::nullopt;
    }
    return std::nullopt;
}

ActivityIconDrag::ActivityIconDrag(QWidget* icon,
                                   std::function<void(const DateDropBlock&, NewKind)> on_drop)
    : QObject(icon), icon_(icon), on_drop_(std::move(on_drop)) {
    // toInt gives 0 for a name that is not a number, so such an icon, like one with an unlisted
    // id, prepares a Schedule.
    kind_ = icon_kind(icon->objectName().toInt()).value_or(NewKind::Schedule);
    icon->installEventFilter(this);
}

bool ActivityIconDrag::eventFilter(QObject* watched, QEvent* e) {
    if (watched != icon_) return false;
    auto* me = dynamic_cast<QMouseEvent*>(e);
    if (!me) return false;
    const QCursor type_cursor(Qt::DragCopyCursor);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (me->button() != Qt::LeftButton) return false;
            dragging_ = true;
            over_target_ = false;
            icon_->setProperty("pressed", true);
            icon_->update();
            icon_->grabMouse(type_cursor);
            return true;
        case QEvent::MouseMove:
            if (!dragging_) return false;
            over_target_ = drop_block_at(me->globalPosition().toPoint()).has_value();
            // Grabbing again while the grab is held is what changes the cursor shape during the
            // drag.
            icon_->grabMouse(over_target_ ? type_cursor : QCursor(Qt::ForbiddenCursor));
            return true;
        case QEvent::MouseButtonRelease: {
            if (!dragging_ || me->button() != Qt::LeftButton) return false;
            dragging_ = false;
            icon_->setProperty("pressed", false);
            icon_->update();
            icon_->releaseMouse();
            // The target is asked afresh because over_target_ holds only a yes or no from the last
            // move. The drag state and the grab are already cleared, so the callback runs with the
            // pointer free.
            const auto block = drop_block_at(me->globalPosition().toPoint());
            if (block && on_drop_) on_drop_(*block, kind_);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace varnola
