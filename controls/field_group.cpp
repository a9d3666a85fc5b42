#include "controls/field_group.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "controls/look.h"

namespace varnola {

FieldGroup::FieldGroup(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The separators ask for their colours as the edits do, so the whole field is white.
    pal.setColor(QPalette::Window, kWhite);
    setPalette(pal);
}

void FieldGroup::add_field(QWidget* field, int id) {
    if (fields_.empty()) {
        last_focused_ = id;
        setFocusProxy(field);
    }
    field->setObjectName(QString::number(id));
    field->installEventFilter(this);
    fields_.push_back({field, id});
}

QLineEdit* FieldGroup::make_edit(int id) {
    auto* e = new QLineEdit(this);
    e->setMaxLength(2);
    e->setFrame(false);
    e->setAlignment(Qt::AlignCenter);
    e->setTextMargins(0, 0, 0, 0);
    // Only digits: the fields hold numbers and nothing else.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 ]{0,2}"), e));
    add_field(e, id);
    return e;
}

void FieldGroup::set_last_focused(int id) {
    for (const Field& f : fields_)
        if (f.id == id) last_focused_ = id;
}

void FieldGroup::focus_field(bool previous) {
    int at = -1;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].widget->hasFocus()) at = int(i);
    if (at < 0) {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].id == last_focused_) at = int(i);
    }
    const int to = previous ? at - 1 : at + 1;
    if (at >= 0 && to >= 0 && to < int(fields_.size())) {
        fields_[to].widget->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return;
    }
    // Leave the control: the window's focus chain starts past our last (or first) field.
    QWidget* edge = at >= 0 ? fields_[at].widget : this;
    QWidget* w = previous ? edge->previousInFocusChain() : edge->nextInFocusChain();
    while (w && w != edge &&
           (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible() ||
            isAncestorOf(w) || w == this))
        w = previous ? w->previousInFocusChain() : w->nextInFocusChain();
    if (w && w != edge) w->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

bool FieldGroup::focus_leaves_control() const {
    // During the focus-out event Qt already names the widget that takes the focus.
    const QWidget* next = QApplication::focusWidget();
    return next && next != this && !isAncestorOf(next);
}

void FieldGroup::beep() {
    QApplication::beep();
    emit beeped();
}

int FieldGroup::typed_number(const QString& text) { return text.trimmed().toInt(); }

bool FieldGroup::eventFilter(QObject* obj, QEvent* e) {
    for (const Field& f : fields_) {
        if (f.widget != obj) continue;
        if (e->type() == QEvent::FocusIn) {
            last_focused_ = f.id;
            if (auto* edit = qobject_cast<QLineEdit*>(f.widget))
                // After the press that gave the focus, which would clear the selection.
                QTimer::singleShot(0, edit, [edit] {
                    if (edit->hasFocus()) edit->selectAll();
                });
        } else if (e->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
            // A popup (the field's own context menu) does not leave the field.
            field_left(f.id);
        }
    }
    return QWidget::eventFilter(obj, e);
}

void FieldGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw_sunken_edge(p, rect().adjusted(0, 0, -1, -1));
}

}  // namespace varnola
