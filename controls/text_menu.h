#pragma once
// "txtMenu": the program's text popup menu. Items are drawn by the program itself on light
// grey with raised frames; the selected one dark grey with white text and a pressed frame.

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace varnola {

// One item of a text menu (52 bytes, as the item tables lay it out).
struct TextMenuItem {
    enum Flag : uint16_t {
        kGrey = 0x01,
        kChecked = 0x08,
        kSubMenu = 0x10,  // `command` is then the number of the item group (2..5) it opens
        kOwnerDrawn = 0x100,
    };
    std::array<char, 48> text{};  // NUL-terminated UTF-8
    uint16_t flags = kOwnerDrawn;
    uint16_t command = 0;

    static TextMenuItem make(const char* text, uint16_t command, uint16_t flags = 0);
};
static_assert(sizeof(TextMenuItem) == 52);

// A text menu, owned by whoever shows it.
struct TextMenu {
    static constexpr int kMaxGroups = 5;
    // Group 1 (index 0) is the menu itself; the others hold the items of its sub-menus.
    std::vector<std::vector<TextMenuItem>> groups;
    QFont font;
    QColor selected_fill{128, 128, 128};
    QColor normal_fill{192, 192, 192};
    QColor dark_pen{0, 0, 0};
    QColor light_pen{255, 255, 255};
    // Receives the chosen command.
    std::function<void(int command)> owner;
    // Told of the item under the highlight (for the status help); -1 when none.
    std::function<void(int command)> on_highlight;
    QPoint pos;  // screen position of the menu's top left corner
};

// Shows the menu at its position and returns when it closes: the chosen command (also
// handed to the owner), or -1 when none was chosen. At most kMaxGroups groups are used.
int show_text_menu(const TextMenu& menu);

// The popup of a text menu, for showing it without waiting (tests and the icon menus):
// its object name is "txtMenu" and each action's object name its command number.
QMenu* build_text_menu(const TextMenu& menu, QWidget* parent = nullptr);

// The size of an item in the given font: text width + 30 by text height + 6 (at least 4).
QSize text_menu_item_size(const QFont& font, const QString& text);

// The platform's check mark size, in which the check mark of a checked item is drawn.
inline constexpr int kCheckMarkWidth = 12;
inline constexpr int kCheckMarkHeight = 12;

}  // namespace varnola
