/*
 * Turns a table of item groups into a tree of QMenus, draws it in its own look and hands back the
 * command that was picked. fill_menu makes the actions of one group and calls itself for
 * sub-menus; it leaves the colours on the QMenu as dynamic properties, and the style reads them
 * back through look_of whenever it paints. show_text_menu runs the finished menu until it closes,
 * reads the command number off the chosen action, deletes the menu and only then calls the owner.
 * build_text_menu stops short of that and leaves showing and deleting to its caller.
 */
#include "controls/text_menu.h"

#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <cstring>

#include "controls/look.h"

namespace varnola {

namespace {

// Colours of one menu, kept on the QMenu for the style to read.
struct MenuLook {
    QColor selected_fill, normal_fill, dark_pen, light_pen;
};

// The defaults stand wherever the widget is null or a property was not set, so a colour is always
// defined.
MenuLook look_of(const QWidget* w) {
    MenuLook l{kDarkGrey, kLightGrey, kBlack, kWhite};
    if (!w) return l;
    auto get = [w](const char* name, QColor& c) {
        const QVariant v = w->property(name);
        if (v.isValid()) c = v.value<QColor>();
    };
    get("selectedFill", l.selected_fill);
    get("normalFill", l.normal_fill);
    get("darkPen", l.dark_pen);
    get("lightPen", l.light_pen);
    return l;
}

class TextMenuStyle : public QProxyStyle {
  public:
    TextMenuStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    // With no margins and a 1 pixel panel edge, the items fill the menu right up to its black
    // outline.
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        switch (m) {
            case PM_MenuPanelWidth:
                return 1;
            case PM_MenuHMargin:
            case PM_MenuVMargin:
            case PM_MenuDesktopFrameWidth:
                return 0;
            default:
                return QProxyStyle::pixelMetric(m, o, w);
        }
    }

    // The size Qt proposes for a menu item is dropped for the menu's own measure, which depends on
    // font and text alone. Other contents keep the Fusion size.
    QSize sizeFromContents(ContentsType t, const QStyleOption* o, const QSize& s,
                           const QWidget* w) const override {
        if (t == CT_MenuItem) {
            if (auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(o))
                return text_menu_item_size(mi->font, mi->text);
        }
        return QProxyStyle::sizeFromContents(t, o, s, w);
    }

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p,
                       const QWidget* w) const override {
        if (e == PE_PanelMenu || e == PE_FrameMenu) {
            p->fillRect(o->rect, look_of(w).normal_fill);
            p->setPen(kBlack);
            p->setBrush(Qt::NoBrush);
            // An outline drawn with a 1 pixel pen reaches one pixel past the rectangle's width and
            // height, so it is shrunk by one to stay inside the panel.
            p->drawRect(o->rect.adjusted(0, 0, -1, -1));
            return;
        }
        QProxyStyle::drawPrimitive(e, o, p, w);
    }

    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p,
                     const QWidget* w) const override {
        if (e == CE_MenuEmptyArea) {
            p->fillRect(o->rect, look_of(w).normal_fill);
            return;
        }
        if (e != CE_MenuItem) return QProxyStyle::drawControl(e, o, p, w);
        auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(o);
        if (!mi) return;
        const MenuLook l = look_of(w);
        const QRect r = mi->rect;
        // A grey item never counts as selected, so it keeps its raised frame and normal fill even
        // under the highlight.
        const bool grey = !(mi->state & State_Enabled);
        const bool selected = !grey && (mi->state & State_Selected);
        p->save();
        p->fillRect(r, selected ? l.selected_fill : l.normal_fill);
        // The item frame lies 1 pixel inside the item: light left and top, dark bottom and
        // right when raised; swapped when pressed.
        const QRect f = r.adjusted(1, 1, -2, -2);
        const QColor tl = selected ? l.dark_pen : l.light_pen;
        const QColor br = selected ? l.light_pen : l.dark_pen;
        p->setPen(tl);
        p->drawLine(f.topLeft(), f.topRight());
        p->drawLine(f.topLeft(), f.bottomLeft());
        p->setPen(br);
        // This second pair is drawn over the first at the two corners they share, bottom left and
        // top right.
        p->drawLine(f.bottomLeft(), f.bottomRight());
        p->drawLine(f.topRight(), f.bottomRight());
        p->setFont(mi->font);
        p->setPen(grey ? kDarkGrey : selected ? kWhite : kBlack);
        // The text moves 2 pixels right and down with the pressed frame; the sub-menu arrow below
        // adds the same 2 pixels.
        const QRect text_rect = selected ? r.translated(2, 2) : r;
        p->drawText(text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, mi->text);
        if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
            // A small arrow at the right edge tells an item that opens a sub-menu.
            const int h = 7, x = r.right() - 9 + (selected ? 2 : 0);
            const int y = r.top() + (r.height() - h) / 2 + (selected ? 2 : 0);
            // For an item 20 pixels high with its top at 0, y is 6: the arrow runs from 6 to 12
            // with its tip at 9, 4 pixels to the right.
            const QPoint arrow[] = {{x, y}, {x + h / 2 + 1, y + h / 2}, {x, y + h - 1}};
            p->setPen(Qt::NoPen);
            p->setBrush(grey ? kDarkGrey : selected ? kWhite : kBlack);
            p->drawPolygon(arrow, 3);
        }
        if (mi->checked) {
            const int cw = kCheckMarkWidth, ch = kCheckMarkHeight;
            const int x0 = r.left() + 4, y0 = r.top() + (r.height() - ch) / 2;
            p->setPen(selected ? kWhite : kBlack);
            p->drawLine(x0, y0 + ch / 3, x0 + cw / 3, y0 + 2 * ch / 3);
            p->drawLine(x0 + cw / 3, y0 + 2 * ch / 3, x0 + cw, y0);
        }
        p->restore();
    }
};

// One style object serves all these menus. It can be shared because it holds no colours itself,
// and it must outlive them because setStyle does not take ownership.
TextMenuStyle* menu_style() {
    static TextMenuStyle* s = new TextMenuStyle;
    return s;
}

// The length is bounded by the array, so a text that fills all 48 bytes without a NUL is still
// read correctly.
QString item_text(const TextMenuItem& item) {
    const char* t = item.text.data();
    return QString::fromUtf8(t, int(strnlen(t, item.text.size())));
}

// `group` counts from 0 while the command of a sub-menu item counts groups from 1, hence the
// `command - 1` below. `depth` is 1 for the menu itself.
void fill_menu(QMenu* menu, const TextMenu& desc, size_t group, int depth) {
    menu->setObjectName(QStringLiteral("txtMenu"));
    menu->setProperty("windowClass", "txtMenu");
    menu->setStyle(menu_style());
    menu->setFont(desc.font);
    menu->setProperty("selectedFill", desc.selected_fill);
    menu->setProperty("normalFill", desc.normal_fill);
    menu->setProperty("darkPen", desc.dark_pen);
    menu->setProperty("lightPen", desc.light_pen);
    const size_t groups = std::min<size_t>(desc.groups.size(), TextMenu::kMaxGroups);
    if (group >= groups) return;
    for (const TextMenuItem& item : desc.groups[group]) {
        const QString text = item_text(item);
        if (item.flags & TextMenuItem::kSubMenu) {
            // A sub-menu names a later group; a loop or a missing group shows no items.
            QMenu* sub = menu->addMenu(text);
            // The depth limit ends loops: a group 2 that names itself is filled at depths 2 to 5,
            // and the sub-menu added at depth 5 stays empty. Commands 0 and 1 are refused, since
            // group 1 is the menu itself.
            if (depth < TextMenu::kMaxGroups && item.command >= 2 && item.command <= groups)
                fill_menu(sub, desc, item.command - 1, depth + 1);
            sub->menuAction()->setEnabled(!(item.flags & TextMenuItem::kGrey));
            continue;
        }
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::number(item.command));
        // show_text_menu and the highlight callback read the command from here. Sub-menu actions
        // get no data and therefore count as -1.
        a->setData(int(item.command));
        a->setEnabled(!(item.flags & TextMenuItem::kGrey));
        if (item.flags & TextMenuItem::kChecked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}

}  // namespace

TextMenuItem TextMenuItem::make(const char* text, uint16_t command, uint16_t flags) {
    TextMenuItem item;
    // Cut at a character boundary so the text stays valid UTF-8 within 47 bytes.
    size_t n = strnlen(text, item.text.size() - 1);
    // A full 47 bytes may end inside a character. If a two-byte character sits at bytes 46 and 47,
    // text[47] is a continuation byte, n drops to 46 and the whole character is left out. A text
    // of exactly 47 bytes has its NUL there and is kept whole.
    if (n == item.text.size() - 1)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    memcpy(item.text.data(), text, n);
    item.flags = uint16_t(flags | kOwnerDrawn);
    item.command = command;
    return item;
}

// An empty text is measured as a sample so the item keeps a usable width. The '&' marks are taken
// out first because they are not drawn as letters: 60 pixels of text in a font 13 high give 90 by
// 19.
QSize text_menu_item_size(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    const QString shown = text.isEmpty() ? QStringLiteral("Sample Menu Item") : text;
    return QSize(fm.horizontalAdvance(QString(shown).remove('&')) + 30,
                 std::max(4, fm.height() + 6));
}

QMenu* build_text_menu(const TextMenu& desc, QWidget* parent) {
    auto* menu = new QMenu(parent);
    fill_menu(menu, desc, 0, 1);
    if (desc.on_highlight) {
        auto hl = desc.on_highlight;
        // A lambda cannot name itself, so it is passed in as `self`. Only direct children are
        // searched, as each level handles its own; a full search would connect a menu two levels
        // down twice and report its items twice.
        auto connect_all = [hl](QMenu* m, auto& self) -> void {
            QObject::connect(m, &QMenu::hovered, m, [hl](QAction* a) {
                hl(a->data().isValid() ? a->data().toInt() : -1);
            });
            for (QMenu* sub : m->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
                self(sub, self);
        };
        connect_all(menu, connect_all);
    }
    return menu;
}

int show_text_menu(const TextMenu& desc) {
    QMenu* menu = build_text_menu(desc);
    // An item triggered without the pointer (the keyboard's accelerators, a test) chooses it
    // too: the menu closes as after a click on it.
    QAction* triggered = nullptr;
    // Sub-menus are children of the menu, so this finds every level, and deleting the menu below
    // removes them too.
    const QList<QMenu*> menus = QList<QMenu*>{menu} + menu->findChildren<QMenu*>();
    for (QMenu* m : menus)
        QObject::connect(m, &QMenu::triggered, menu, [&triggered, menu](QAction* a) {
            triggered = a;
            menu->close();
        });
    QAction* chosen = menu->exec(desc.pos);
    if (!chosen) chosen = triggered;
    // The action belongs to the menu, so its number has to be read before the delete. The lambdas
    // above hold a reference to `triggered`, which is sound only because the menu goes before this
    // function returns.
    const int command = chosen && chosen->data().isValid() ? chosen->data().toInt() : -1;
    delete menu;
    if (command >= 0 && desc.owner) desc.owner(command);
    return command;
}

}  // namespace varnola
