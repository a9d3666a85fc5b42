/*
 * Keeps a 16-bit number and its text in an edit field in step. Typing, spinner steps and set_value
 * each cap the number at the maximum and then go through changed, which sends both signals. Its
 * setText does not come back as typing, because textEdited reports only the user's edits. When the
 * focus leaves the field, the text is read once more and put in plain form.
 */
#include "controls/int_spin_wnd.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace varnola {

IntSpinWnd::IntSpinWnd(QWidget* parent) : QWidget(parent) {
    setProperty("windowClass", "IntSpinWnd");
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(kEdit));
    // Typing takes at most two characters (eventFilter); what the program writes may have up
    // to five digits, so 100 or 65535 show whole.
    edit_->setMaxLength(5);
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), edit_));
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    spin_ = new Spin(this);
    spin_->setObjectName(QString::number(kSpin));
    connect(spin_, &Spin::stepped, this,
            [this](int code, Qt::KeyboardModifiers) { step(code == Spin::kUp ? 1 : -1); });
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        const unsigned n = t.toUInt();
        // Capped before narrowing: 99999 cut to 16 bits first would become 34463.
        value_ = uint16_t(std::min<unsigned>(n, maximum_));
        // Text within the maximum is left as typed, so "07" or an emptied field (value 0) is not
        // rewritten under the cursor.
        changed(n > maximum_);
    });
    resize(40, 22);
    edit_->setText(QStringLiteral("0"));
}

uint16_t IntSpinWnd::set_value(uint16_t v) {
    const uint16_t old = value_;
    value_ = std::min(v, maximum_);
    // The signals go out even when the value stays the same.
    changed(true);
    return old;
}

void IntSpinWnd::set_maximum(uint16_t m) {
    maximum_ = m;
    if (value_ > maximum_) set_value(value_);
}

void IntSpinWnd::step(int delta) {
    // Computed in 16 bits unsigned as stored: 0 - 1 wraps to 65535, above any maximum.
    const uint16_t v = uint16_t(value_ + delta);
    // With a maximum of 23, a step up from 23 gives 24 and is capped to 23, and a step down from 0
    // also gives 23. With the maximum at 65535, a step up from there wraps to 0.
    value_ = std::min(v, maximum_);
    changed(true);
}

void IntSpinWnd::changed(bool rewrite) {
    if (rewrite) edit_->setText(QString::number(value_));
    emit value_changed(value_);
    // An object name that is not a number is sent as id 0.
    emit notify(kNotifyValue, objectName().toInt(), value_);
}

bool IntSpinWnd::eventFilter(QObject* obj, QEvent* e) {
    if (obj == edit_ && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const QString typed = key->text();
        // Selected characters do not count, as typing replaces them: over a fully selected "12" a
        // 5 is let in (2 - 2 + 1), with nothing selected it is swallowed. Keys without printable
        // text, such as Backspace, pass.
        if (!typed.isEmpty() && typed.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            edit_->text().size() - edit_->selectedText().size() + typed.size() > kTypedLength)
            return true;
    }
    if (obj == edit_ && e->type() == QEvent::FocusOut) {
        const unsigned n = edit_->text().toUInt();
        value_ = uint16_t(std::min<unsigned>(n, maximum_));
        // Rewrites "07" as "7" and an empty field as "0".
        changed(true);
    }
    return QWidget::eventFilter(obj, e);
}

void IntSpinWnd::resizeEvent(QResizeEvent*) {
    edit_->setGeometry(2, 1, width() - 16, height() - 2);
    spin_->setGeometry(width() - 14, 1, 12, height() - 2);
}

}  // namespace varnola
