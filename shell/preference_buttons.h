#pragma once
// The buttons the Font and Color dialogs share.

#include <QBoxLayout>
#include <functional>

class QDialog;

namespace varnola {

struct PreferenceButtonIds {
    int ok, cancel, apply, help;
};

// "OK" (the default), "Cancel", "&Apply" and "&Help" on `dialog`, named by their control
// numbers, laid out in `direction` and followed by a stretch. OK runs `apply` and closes the
// dialog, Apply runs `apply`, Cancel closes it, Help runs `help` when that is set.
QBoxLayout* preference_buttons(QDialog* dialog, QBoxLayout::Direction direction,
                               PreferenceButtonIds ids, std::function<void()> apply,
                               std::function<void()> help);

}  // namespace varnola
