/*
 * Builds the utilities popup as plain menu data and, separately, places and shows it for a main
 * window. The builder asks the `runs` callback about the commands, which settles the grey items
 * and the grey sub-menus, so it can be used without a window. The show function supplies that
 * callback from the window's own commands, picks the drop position and routes the choice and the
 * highlight back to the window.
 */
#include "shell/utilities_menu.h"

#include "controls/look.h"
#include "shell/commands.h"
#include "shell/icon_bar.h"
#include "shell/main_window.h"

namespace varnola {
namespace {

struct Entry {
    const char* text;
    Cmd command;
};

// Table order is the order of the items in the sub-menu.
constexpr Entry kData[] = {
    {"&Export...", Cmd::Export},
    {"&Import...", Cmd::Import},
    {"Export i&Calendar...", Cmd::ExportIcal},
    {"Import iCa&lendar...", Cmd::ImportIcal},
    {"&Archive...", Cmd::Archive},
    {"&Delete...", Cmd::RangeDelete},
};
constexpr Entry kRemote[] = {
    {"&Create...", Cmd::RemoteCreate},
    {"&Update...", Cmd::RemoteUpdate},
    {"Check-&outs...", Cmd::RemoteCheckouts},
};

}  // namespace

TextMenu utilities_menu(const std::function<bool(int)>& runs, bool embedded) {
    TextMenu menu;
    menu.font = list_font(500);
    // `any` is only ever raised, so the caller must pass it in as false; it ends true when at
    // least one entry can run.
    auto group = [&](std::span<const Entry> entries, bool& any) {
        std::vector<TextMenuItem> items;
        for (const Entry& e : entries) {
            const bool available = runs(num(e.command));
            any = any || available;
            items.push_back(TextMenuItem::make(e.text, uint16_t(num(e.command)),
                                               available ? 0 : TextMenuItem::kGrey));
        }
        return items;
    };
    // The sub-menus are built before the top group because its "&Data" and "&Remote" flags depend
    // on these two results.
    bool data_runs = false, remote_runs = false;
    std::vector<TextMenuItem> data = group(kData, data_runs);
    std::vector<TextMenuItem> remote = group(kRemote, remote_runs);
    auto item = [&](const char* text, Cmd c) {
        return TextMenuItem::make(text, uint16_t(num(c)), runs(num(c)) ? 0 : TextMenuItem::kGrey);
    };
    // The commands 2 and 3 of the sub-menu items are group numbers counted from 1, so they must
    // agree with the order in which menu.groups is filled below: 2 is the data group at index 1, 3
    // the remote group at index 2.
    std::vector<TextMenuItem> top = {
        TextMenuItem::make("&Data", 2,
                           TextMenuItem::kSubMenu | (data_runs ? 0 : TextMenuItem::kGrey)),
        TextMenuItem::make("&Remote", 3,
                           TextMenuItem::kSubMenu | (remote_runs ? 0 : TextMenuItem::kGrey)),
        item("&Fonts...", Cmd::Fonts),
        item("&Colors...", Cmd::Colors),
    };
    if (embedded) top.push_back(item("Update OLE Object", Cmd::UpdateObject));
    menu.groups = {std::move(top), std::move(data), std::move(remote)};
    return menu;
}

void show_utilities_menu(MainWindow& window, bool embedded) {
    TextMenu menu = utilities_menu([&window](int c) { return window.has_command(c); }, embedded);
    IconBar* bar = window.icon_bar();
    // A bar that is missing, hidden or of zero height gives no button to drop from.
    if (bar && bar->isVisible() && bar->height() > 0)
        menu.pos = bar->utilities_anchor();
    else  // no icon bar (a function key asked): the top left corner of the views
        menu.pos = window.view_container() ? window.view_container()->mapToGlobal(QPoint(0, 0))
                                           : window.mapToGlobal(QPoint(0, 0));
    // Both callbacks hold the window by reference, so it must outlive the menu.
    menu.owner = [&window](int c) { window.dispatch(c); };
    menu.on_highlight = [&window](int c) { window.show_status_help(c); };
    show_text_menu(menu);
}

}  // namespace varnola
