#pragma once
// The main window's numbers: commands, icon-bar children, help contexts, and the tables that
// drive the menu, the status-line help and the function-key dialog.

#include <QString>
#include <cstdint>
#include <span>

namespace varnola {

enum class Cmd : int {
    CurrentDay = 1504,
    DayView = 1505,
    WeekView = 1506,
    MonthView = 1507,
    QuarterView = 1508,
    YearView = 1509,
    ChartView = 1510,
    NewTodo = 1511,
    NewSchedule = 1512,
    NewEvent = 1513,
    ResourceList = 1514,
    TodoList = 1515,
    Print = 1516,
    Utilities = 1517,
    EMail = 1518,
    HelpIndex = 1519,
    ZoomIn = 1520,
    ZoomOut = 1521,
    UpdateObject = 1523,
    Login = 1524,
    SetCalendar = 1525,
    GotoDate = 1526,
    Search = 1527,
    Preferences = 1528,
    ChangePassword = 1529,
    ToggleMenuBar = 1533,
    About = 1535,
    Exit = 1536,
    RemoteCreate = 1538,
    RemoteUpdate = 1539,
    Export = 1540,
    Import = 1541,
    ToggleIconBar = 1545,
    PrinterSetup = 1546,
    ToggleControlBar = 1547,
    SnapMode = 1552,
    Fonts = 1555,
    Colors = 1556,
    FunctionKeys = 1557,
    Archive = 1560,
    RangeDelete = 1561,
    PrevYear = 1588,
    PrevMonth = 1589,
    NextMonth = 1590,
    NextYear = 1591,
    FilterSelf = 1649,
    FilterResources = 1650,
    Copy = 1671,
    Paste = 1672,
    NewCalendar = 1675,
    FunctionKeyF1 = 1700,
    FunctionKeyF12 = 1711,
    StartWithWindows = 1715,
    HowTo = 1716,
    CleanUp = 1717,
    ExportIcal = 1740,
    ImportIcal = 1741,
    UndoRemoval = 1730,
    RemoteCheckouts = 1750,
};

constexpr int num(Cmd c) { return static_cast<int>(c); }

// Children of the icon bar and other numbered places that have status help.
enum class BarId : int {
    ViewPicker = 290,
    IconBar = 301,
    Overflow = 302,
    PrintMailMenu = 1563,
    FilterPane = 1550,
    DragSchedule = 2280,
    DragTodo = 2281,
    DragEvent = 2282,
};

constexpr int num(BarId b) { return static_cast<int>(b); }

enum class HelpContext : int {
    Index = 10,
    HowTo = 11,
    MenuFile = 3000,  // 3000 + the popup's position in the menu bar
    ControlBar = 7000,
};

constexpr int num(HelpContext h) { return static_cast<int>(h); }

// Display flags, a word of the user's config record.
enum DisplayFlag : uint16_t {
    kMenuBarShown = 0x1000,
    kIconBarShown = 0x2000,
    kControlBarFixed = 0x4000,
    kDisplayFlagsDefault = 0x7000,
};

// Resource filter show bits.
enum FilterBits : int {
    kFilterSelf = 0x07,
    kFilterOthers = 0x38,
    kFilterAll = 0x3F,
};

// One item of menu "VelmoMenu". Items are listed in menu order; `popup` is the position of
// the menu bar popup, `submenu` the title of a nested popup (nullptr for none).
struct MenuItemDef {
    int popup;
    const char* submenu;
    Cmd command;
    const char* text;
    bool checkable;
    bool separator_before;
};

std::span<const MenuItemDef> menu_items();
// The titles of the menu bar's popups, by position (File, Edit, Find, Data, Create, View,
// Go To, Options, Help).
std::span<const char* const> menu_titles();

// One entry of the function-key dialog's "A&ssignment" list.
struct AssignableCommand {
    int command;  // 0 = no command
    const char* text;
};
std::span<const AssignableCommand> assignable_commands();
// Whether the program offers a command to the user: the view commands 1505..1510 only for
// the views it has; every other command is offered.

// What the status line's help look-up needs to know about the program's state.
struct StatusHelpState {
    bool menu_bar_shown = true;
    bool icon_bar_shown = true;
    int filter_bits = kFilterAll;
    int view_mode = 2;
    bool chart_snap = false;  // the Chart's Snap box is checked
};

// The status-line help text for a command or control number; empty when it has none.
QString status_help_text(int number, const StatusHelpState& state);

// The help context shown for a click in help-pointer mode on an icon-bar child; 0 for none.
int help_pointer_context(int child_id);

}  // namespace varnola
