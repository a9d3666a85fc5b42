/*
 * Holds the main window's command tables and answers look-ups of help by number. The menu, its
 * titles and the assignable commands are constant arrays handed out as spans, so callers build
 * their menus and lists from one source. Status help is chosen in two steps: numbers whose text
 * depends on the program's state are handled in code, and the others are searched for in a fixed
 * table. The help pointer has a separate table that turns a clicked child into a help context.
 */
#include "shell/commands.h"

#include <array>

#include "platform/string_table.h"

namespace varnola {
namespace {

// These values are positions in kTitles and are stored in each menu row, so a new popup has to be
// inserted at the same place in both. Inserting one also moves the help contexts of the popups
// after it, which are 3000 plus the position.
enum Popup { kFile, kEdit, kFind, kData, kCreate, kView, kGoTo, kOptions, kHelp };

// Rows of one submenu share a constant, so their titles cannot drift apart in spelling.
constexpr const char* kRemote = "&Remote";
constexpr const char* kDisplay = "&Display";
constexpr const char* kFilter = "Resource &Filter";

// Row order is menu order, and the rows of a submenu stand together. The last two values are
// checkable and separator_before: "Menu" with true, true is a checkable item with a separator
// ahead of it, while "Icons" with true, false has none. The part of a text after the tab only
// names a key; the table binds none.
constexpr MenuItemDef kMenu[] = {
    {kFile, nullptr, Cmd::NewCalendar, "&New Calendar...", false, false},
    {kFile, nullptr, Cmd::SetCalendar, "&Set Calendar...", false, false},
    {kFile, nullptr, Cmd::UpdateObject, "&Update Object...", false, true},
    {kFile, nullptr, Cmd::Print, "&Print...\tCtl+P", false, true},
    {kFile, nullptr, Cmd::PrinterSetup, "P&rinter Setup...", false, false},
    {kFile, nullptr, Cmd::Exit, "E&xit", false, true},
    {kEdit, nullptr, Cmd::UndoRemoval, "&Undo Delete", false, false},
    {kEdit, nullptr, Cmd::Copy, "&Copy", false, true},
    {kEdit, nullptr, Cmd::Paste, "&Paste", false, false},
    {kFind, nullptr, Cmd::Search, "&Search...", false, false},
    {kData, nullptr, Cmd::Export, "&Export...", false, false},
    {kData, nullptr, Cmd::Import, "&Import...", false, false},
    {kData, nullptr, Cmd::ExportIcal, "Export i&Calendar...", false, false},
    {kData, nullptr, Cmd::ImportIcal, "Import iCa&lendar...", false, false},
    {kData, nullptr, Cmd::Archive, "&Archive...", false, true},
    {kData, nullptr, Cmd::RangeDelete, "&Delete...", false, false},
    {kData, kRemote, Cmd::RemoteCreate, "&Create...", false, true},
    {kData, kRemote, Cmd::RemoteUpdate, "&Update...", false, false},
    {kData, kRemote, Cmd::RemoteCheckouts, "Check-&outs...", false, true},
    {kCreate, nullptr, Cmd::NewTodo, "&ToDo...", false, false},
    {kCreate, nullptr, Cmd::NewSchedule, "&Schedule...", false, false},
    {kCreate, nullptr, Cmd::NewEvent, "&Event...", false, false},
    {kView, nullptr, Cmd::DayView, "&Day", false, false},
    {kView, nullptr, Cmd::WeekView, "&Week", false, false},
    {kView, nullptr, Cmd::MonthView, "&Month", false, false},
    {kView, nullptr, Cmd::QuarterView, "&Quarter", false, false},
    {kView, nullptr, Cmd::YearView, "&Year", false, false},
    {kView, nullptr, Cmd::ChartView, "&Chart", false, false},
    {kGoTo, nullptr, Cmd::CurrentDay, "Current Day", false, false},
    {kGoTo, nullptr, Cmd::GotoDate, "Date...\tCtl+G", false, false},
    {kGoTo, nullptr, Cmd::PrevYear, "Previous Year\tCtl+Page Up", false, true},
    {kGoTo, nullptr, Cmd::PrevMonth, "Previous Month\tCtl+Up Arrow", false, false},
    {kGoTo, nullptr, Cmd::NextMonth, "Next Month\tCtl+Dn Arrow", false, false},
    {kGoTo, nullptr, Cmd::NextYear, "Next Year\tCtl+Page Dn", false, false},
    {kOptions, nullptr, Cmd::Preferences, "&Preferences...", false, false},
    {kOptions, nullptr, Cmd::ChangePassword, "&Password...", false, false},
    {kOptions, kDisplay, Cmd::Fonts, "&Fonts...", false, false},
    {kOptions, kDisplay, Cmd::Colors, "&Colors...", false, false},
    {kOptions, nullptr, Cmd::ToggleMenuBar, "Menu", true, true},
    {kOptions, nullptr, Cmd::ToggleIconBar, "Icons", true, false},
    {kOptions, kFilter, Cmd::FilterSelf, "&Self", true, true},
    {kOptions, kFilter, Cmd::FilterResources, "&Resources", true, false},
    {kOptions, nullptr, Cmd::ResourceList, "&Resource List", false, true},
    {kOptions, nullptr, Cmd::TodoList, "&ToDo list", false, false},
    {kOptions, nullptr, Cmd::EMail, "&E-Mail", false, false},
    {kHelp, nullptr, Cmd::HelpIndex, "Help &Index", false, false},
    {kHelp, nullptr, Cmd::HowTo, "&How to ..", false, false},
    {kHelp, nullptr, Cmd::About, "&About Varnola...", false, true},
};

// Indexed by Popup: kGoTo is 6 and finds "&Go To", kHelp is 8 and finds "&Help".
constexpr const char* kTitles[] = {"&File", "&Edit",  "F&ind",    "&Data", "&Create",
                                   "&View", "&Go To", "&Options", "&Help"};

// The numbers are written out and must stay equal to their Cmd values, for instance 1504 for
// CurrentDay. The order is that of the list, not of the numbers, which is why 1511 to 1513 follow
// 1521. The last row is a real entry meaning no command; the span includes it, so it must not be
// taken for an end marker and dropped.
constexpr AssignableCommand kAssignable[] = {
    {1504, "Goto Today"},
    {1505, "Day View"},
    {1506, "Week View"},
    {1507, "Month View"},
    {1508, "Quarter View"},
    {1509, "Year View"},
    {1510, "Chart View"},
    {1514, "Resource List"},
    {1515, "Todo List"},
    {1516, "Print"},
    {1517, "Utilities"},
    {1519, "Help"},
    {1520, "Zoom Into Chart"},
    {1521, "Zoom Out Of Chart"},
    {1511, "Add ToDo"},
    {1512, "Add Schedule"},
    {1513, "Add Event"},
    {1529, "Password"},
    {0, ""},
};

struct FixedHelp {
    int number;
    const char* text;
};

// Keys are command numbers mixed with numbers of icon-bar children such as 290 and 2280, so both
// must stay distinct. The rows are not sorted, which rules out a binary search, and the first
// match wins. Number 301 has a single blank, so its result is not empty, unlike that of a number
// without a row. Texts are read as Latin-1 and must keep to those characters.
constexpr FixedHelp kFixedHelp[] = {
    {290, "Press left mouse button here to select a viewmode."},
    {301, " "},
    {302, "Click here to use other utilities."},
    {1504, "Click to return to TODAY."},
    {1505, "Select to go to DAY view."},
    {1506, "Select to go to WEEK view."},
    {1507, "Select to go to MONTH view."},
    {1508, "Select to go to QUARTER view."},
    {1509, "Select to go to YEAR view."},
    {1510, "Select to go to CHART view."},
    {1511, "Select to add a new TODO"},
    {1512, "Select to add a new SCHEDULE"},
    {1513, "Select to add a new EVENT"},
    {1514, "Click to popup Resource list"},
    {1515, "Click to popup overdue Todo list"},
    {1516, "Select to Print."},
    {1517, "Select to get submenu for more utilities."},
    {1519, "Select to get Varnola Help."},
    {1520, "Click to reduce the Time Interval duration"},
    {1521, "Click to increase the Time Interval duration"},
    {1563, "Press left mouse button here to select PRINT, MAIL, UTILITIES, or HELP."},
    {1560, "Select to archive data."},
    {1561, "Select to delete data."},
    {1730, "Select to restore the Activities your last removal took."},
    {1672, "Click to paste the current view from the clipboard"},
    {1524, "Select this menu item to do a Login."},
    {1525, "Select this menu item to select another Varnola calendar."},
    {1526, "Click here to go to the desired date."},
    {1527, "Select to search for a task."},
    {1528, "Select this menu item to Configure velmo."},
    {1529, "Select this menu item to change password."},
    {1535, "Select this menu item to see Varnola About Box."},
    {1536, "Select this menu item to Exit from Varnola."},
    {1538, "Select to create a Transaction calendar."},
    {1539, "Select to update a transaction calendar."},
    {1750, "Select to see who holds a transaction calendar of this calendar."},
    {1540, "Select to Export data from Varnola."},
    {1541, "Select to Import data into Varnola."},
    {1740, "Select to Export Activities to an iCalendar file."},
    {1741, "Select to Import Activities from an iCalendar file."},
    {1546, "Select to setup Printer."},
    {1550, "Click here to select Resources you want to view in your Calendars."},
    {1555, "Click to change fonts."},
    {1556, "Click to change colors."},
    {1675, "Select this menu item to create a new Varnola calendar."},
    {2280, "Drag this icon to the date you want to add a SCHEDULE."},
    {2281, "Drag this icon to the date you want to add a TODO."},
    {2282, "Drag this icon to the date you want to add an EVENT."},
};

struct PointerHelp {
    int child;
    int context;
};

// Contexts run from 6001 to 6012 in the order of the rows, not of the child numbers: 1518 gives
// 6009 but 1517 gives 6010.
constexpr PointerHelp kPointerHelp[] = {
    {2280, 6001}, {2281, 6002}, {2282, 6003}, {1504, 6004}, {290, 6005},  {1514, 6006},
    {1515, 6007}, {1516, 6008}, {1518, 6009}, {1517, 6010}, {1519, 6011}, {302, 6012},
};

// The number must lie in 1588 to 1591, because its distance from PrevYear indexes the text arrays
// unchecked; the switch in status_help_text() lets only those four through. For 1590 the index is
// 2, which gives "Click to scroll right" in the Chart view, "next week" in the Week view and "next
// month" elsewhere.
QString navigation_help(int number, int view_mode) {
    // These two must agree with the view numbers passed in StatusHelpState, where the colour
    // dialog's week and chart backgrounds also use 2 and 6.
    constexpr int kWeek = 2;
    constexpr int kChart = 6;
    // The Chart view scrolls along its time axis: a column for the month keys, a page for
    // the year keys.
    static const char* const kChartTexts[] = {"Click to scroll one page left",
                                              "Click to scroll left", "Click to scroll right",
                                              "Click to scroll one page right"};
    if (view_mode == kChart) return QString::fromLatin1(kChartTexts[number - num(Cmd::PrevYear)]);
    // In the Week view 1588 goes back a month and 1589 a week: the help says what they do.
    static const char* const kWeekTexts[] = {
        "Click here to go to previous month.", "Click here to go to previous week.",
        "Click here to go to next week.", "Click here to go to next month."};
    // Used for every view mode other than 2 and 6, so an unknown mode also gets a text.
    static const char* const kOtherTexts[] = {
        "Click here to go to previous year.", "Click here to go to previous month.",
        "Click here to go to next month.", "Click here to go to next year."};
    const int i = number - num(Cmd::PrevYear);
    return QString::fromLatin1(view_mode == kWeek ? kWeekTexts[i] : kOtherTexts[i]);
}

}  // namespace

// The three spans point at constant arrays that live as long as the program, so callers may keep
// them without copying.
std::span<const MenuItemDef> menu_items() { return kMenu; }
std::span<const char* const> menu_titles() { return kTitles; }
std::span<const AssignableCommand> assignable_commands() { return kAssignable; }

// State-dependent numbers are settled in the switch and return at once. They have no row in
// kFixedHelp, and a row added there for one of them would never be reached.
QString status_help_text(int number, const StatusHelpState& s) {
    switch (number) {
        // For the toggles the text names what a click will do, so a shown bar gets the "hide"
        // text.
        case num(Cmd::ToggleMenuBar):
            return s.menu_bar_shown ? "Select to hide the menu bar" : "Select to show the menu bar";
        case num(Cmd::ToggleIconBar):
            return s.icon_bar_shown ? "Select to hide the icon bar" : "Select to show the icon bar";
        // One set bit of a group is enough to count as shown. With filter_bits 0x08 the test
        // against 0x07 gives 0 and offers to show the user's own data, while the test against 0x38
        // gives 0x08 and offers to hide the others'.
        case num(Cmd::FilterSelf):
            return (s.filter_bits & kFilterSelf) ? "Select to hide your Calendar data."
                                                 : "Select to show your Calendar data.";
        case num(Cmd::FilterResources):
            return (s.filter_bits & kFilterOthers)
                       ? "Select to hide other selected Resource's Calendar data"
                       : "Select to show other selected Resource's Calendar data.";
        case num(Cmd::PrevYear):
        case num(Cmd::PrevMonth):
        case num(Cmd::NextMonth):
        case num(Cmd::NextYear):
            return navigation_help(number, s.view_mode);
        case 909:  // the Chart's Snap box says what a click on it does
            return QString::fromStdString(load_string(s.chart_snap ? 866 : 865));
        default:
            break;
    }
    // A plain scan from the top; a number without a row falls through to the empty string below.
    for (const FixedHelp& h : kFixedHelp)
        if (h.number == number) return QString::fromLatin1(h.text);
    return QString();
}

// No row uses context 0, so a result of 0 can only mean that the child has no pointer help.
int help_pointer_context(int child_id) {
    for (const PointerHelp& p : kPointerHelp)
        if (p.child == child_id) return p.context;
    return 0;
}

}  // namespace varnola
