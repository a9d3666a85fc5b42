/*
 * Answers lookups of numbered program texts from one constant array built into the program. The
 * array is ordered by number, and a check made during compilation refuses an order that would
 * mislead the binary search. One private search serves both the text lookup and the presence test,
 * so the two agree on which numbers exist; a number that falls in a gap is an ordinary outcome,
 * not an error. The begin, end and size functions expose the same array for walking it whole.
 * Nothing is written at run time, so calls need no set-up, no particular order and no locking.
 */
#include "platform/string_table.h"

#include <algorithm>
#include <iterator>

namespace varnola {

namespace {

// Sorted by number; a compile-time check below keeps it so.
// 926 is the box shown when copying Activities into a new transaction calendar fails; the
// program never had wording for it, so this one is ours.
// clang-format off
constexpr StringEntry kStrings[] = {
    // Status texts of the object library, by status number.
    {4, "OLE - Could not alloc or lock memory"},
    {5, "OLE - Stream error"},
    {6, "OLE - Non static object expected"},
    {7, "OLE - Critical data missing"},
    {8, "OLE - Error while drawing object"},
    {9, "OLE - Invalid metafile"},
    {10, "OLE - Client chose to abort metafile drawing"},
    {11, "OLE - Failed to get/set clipboard data"},
    {12, "OLE - Requested format is not available"},
    {13, "OLE - Not a valid object"},
    {14, "OLE - Invalid option (link update / render)"},
    {15, "OLE - Invalid protocol"},
    {16, "OLE - One of the pointers is invalid"},
    {17, "OLE - Objects are not equal"},
    {18, "OLE - Invalid handle encountered"},
    {19, "OLE - Some general error"},
    {20, "OLE - Invalid class"},
    {21, "OLE - Command syntax is invalid"},
    {22, "OLE - Data format is not supported"},
    {23, "OLE - Invalid color palette"},
    {24, "OLE - Not a linked object"},
    {25, "OLE - Client doc contains objects"},
    {26, "OLE - Incorrect buffer size passed to E_OLE api"},
    {27, "OLE - Drive letter in doc name is invalid"},
    {28, "OLE - Failed to establish connection to network"},
    {29, "OLE - Invalid name (doc name, object name)"},
    {30, "OLE - Server failed to load template"},
    {31, "OLE - Server failed to create new doc"},
    {32, "OLE - Server failed to edit object"},
    {33, "OLE - Server failed to open document"},
    {34, "OLE - Object is not open for editing"},
    {35, "OLE - Failed to launch server"},
    {36, "OLE - Failed to communicate with server"},
    {37, "OLE - Error in termination"},
    {38, "OLE - Error in execute"},
    {39, "OLE - Error in show"},
    {40, "OLE - Error in doing verb"},
    {41, "OLE - Item could be missing"},
    {42, "OLE - Server can't recognize item format"},
    {43, "OLE - Server doesn't support rename"},
    {44, "OLE - Failure of poking native data to server"},
    {45, "OLE - Server failed to render native data"},
    {46, "OLE - Server failed to render presentation data"},
    {47, "OLE - Server is blocked"},
    {48, "OLE - Server is not registered"},
    {49, "OLE - Trying to register same doc multiple times"},
    {50, "OLE - Server or client task is invalid"},
    {51, "OLE - Object is out of date"},
    {52, "OLE - embed doc's client doesn't accept"},
    {53, "OLE - error while trying to update object"},
    // Object client: error title, link update options, Change Link dialog.
    {200, "OLE Client error"},
    {202, "Automatic"},
    {203, "Manual"},
    {204, "Cancelled"},
    {205, "Change Link"},
    // Time units of the alarm and AutoSchedule lists.
    {501, "Minutes"},
    {502, "Hours"},
    {503, "Days"},
    // Status help of the Activity icons.
    {516, "Drag this to a day to add a To Do."},
    {517, "Drag this to a day to add a Scheduled item."},
    // AutoSchedule, start-up and view initialisation.
    {527, "No days of week specified for AutoScheduling!"},
    {528, "Time specified for AutoSchedule is too small!"},
    {529, "Invalid Time Granularity specified!"},
    {530, "AutoSchedule can be performed for future only!"},
    {531, "No alternative time slot available!"},
    {532, "Please wait. Loading conflict resolution information."},
    {537, "Varnola initialization failed !."},
    {538, "Year mode initialization failed!"},
    {540, "Chart mode initialization failed!"},
    // Object server names.
    {560, "VarnolaServer"},
    {561, "VarnolaCalendar"},
    {562, ".vel"},
    {563, "&Edit"},
    {566, "Insufficient memory !.\nAlarms could not be loaded."},
    {578, "Insufficient Memory !"},
    {607, "You are attempting to Delete/Add resources to an existing %s !"},
    {615, "Printer not Setup.\nPlease setup printer and retry."},
    {616, "Private Schedule. Description hidden."},
    {618, "Maximum %d resources can be selected at any time.\nExtra selections ignored."},
    {619, "No Activity description !\nPlease enter description."},
    // Repeat kinds.
    {770, "Number of Days"},
    {771, "Weekly"},
    {772, "Monthly"},
    {773, "Yearly"},
    {781, "The %s being deleted involves multiple resources. Please specify the resources for which you want to delete the %s."},
    {782, "The %s being deleted is a recurring %s.\nDeleting it will cause ALL the instances of this %s to be deleted.\nOk to delete ?\n"},
    {785, "Insufficient memory to proceed."},
    {786, "Insufficient memory !"},
    {787, "Insufficient memory to perform AutoSchedule in the given range!"},
    {788, "No alternative time slot found!\nDo you want to retry with a different set of time constraints ?"},
    {789, "AutoSchedule"},
    {790, "Multiple Resource Usage Chart"},
    {791, "The following %s will be marked as Done\n\nDescription\t: %s\n\nResource\t: %s\nStart Date\t: %d/%d/%d\nStop Date\t: %d/%d/%d\n\nClick on YES to mark."},
    {792, "The following %s will be Deleted\n\nDescription\t: %s\n\nResource\t: %s\nStart Date\t: %d/%d/%d\nStop Date\t: %d/%d/%d\n\nClick on YES to delete."},
    {793, "Multiple Resource Schedule"},
    {794, "Week Beginning\n%s"},
    {795, "Printing %s calendar for %s on %s \n[port %s]"},
    {796, "Only the Assigner or the Resource itself can delete a Record !"},
    {803, "Update and return OLE Object before exiting ?\n"},
    {805, "Printed on %s at %s "},
    {806, "Next Week"},
    {807, "Previous Week"},
    {808, "Next Month"},
    {809, "Previous Month"},
    {810, "Next Year"},
    {811, "Previous Year"},
    // Export and import: messages and the field names.
    {818, "File %s already exists !\nDo you want to overwrite ?"},
    {819, "Cannot open file %s !."},
    {820, "Description"},
    {821, "Resource Name"},
    {822, "Todo Priority"},
    {823, "Start Date"},
    {824, "Start Time"},
    {825, "Stop Date"},
    {826, "Stop Time"},
    {827, "Note"},
    {828, "Done Date"},
    {829, "Done Time"},
    {840, "File %s doesn't exist !\nSpecify a valid filename."},
    {841, "%s field missing from the import file !"},
    {844, "Please wait. Importing Activities. %d records imported."},
    {845, "OLE support not available for CHARTMODE"},
    {846, "No Activities matched for the specified string !"},
    {865, "Click to switch to Snap mode"},
    {866, "Click to exit Snap mode"},
    {867, "Remote database file ( %s ) missing."},
    // Font elements.
    {881, "Month - Caption"},
    {882, "Month - Day of Week"},
    {883, "Month - Activities"},
    {884, "Week  - Activities"},
    {885, "Week  - Day of Week"},
    {886, "Day   - Activities"},
    {887, "Chart - Time Scale"},
    {888, "Chart - Resource List"},
    // Transaction calendars.
    {921, "Remote database is corrupt !"},
    {922, "Directory %s already exists !\nDo you want to overwrite ?\n"},
    {923, "Please wait. Creating transaction databases."},
    {924, "Sucesssfully created transaction databases."},
    {925, "This Calendar can be merged by only %s"},
    {926, "Cannot copy the Activities into the transaction calendar !"},
    {928, "Error log created in file %s.\nDo you wish to view it now?\n"},
    {929, "Cannot launch (%s) to show the error log (%s).\nPlease view it using any text editor!\n"},
    {930, "The User who checked this Calendar out is no longer available on\nthe Current Calendar.\nCalendar cannot be merged !"},
    // Colour elements.
    {952, "ToDo"},
    {953, "Schedule"},
    {954, "Event"},
    {955, "Week  - Grid"},
    {956, "Week  - Background"},
    {957, "Month - Grid"},
    {958, "Month - Background"},
    {959, "Chart - Busy Time"},
    {960, "Chart - Free Time"},
    {961, "Chart - Background"},
    {962, "Day   - Background"},
    {963, "Time Bar - Working Time"},
    {964, "Popup List - Background"},
    {2040, "Time Granularity cannot be more than available time !"},
    {2041, "Please specify path for archive directory."},
    {2042, "Please wait. Creating new directory and database."},
    {2043, "Archive"},
    {2044, "Delete"},
    {2045, "Activities deleted in specified range are permanently removed from the Calendar and cannot be recovered."},
    {2046, "Prompt before Deletion"},
    {2047, "Insufficient memory to load Activities in Year calendar.\nActivities will not be shown."},
    {2048, "Insufficient memory to load Activities in Day calendar.\nSome activities will not be shown."},
    {2049, "Day Calendar can list at most %d Activities.\nLimit has been reached.\nExtra Activities will be ignored."},
    {2050, "Insufficient memory to show Activities in Month Calendar !"},
    {2051, "Month Calendar can list at most %d Activities.\nLimit has been reached.\nExtra Activities will be ignored."},
    {2052, "Insufficient memory to print Activities in Month Calendar !\nSome Activities will be ignored."},
    {2053, "Invalid repeat interval.\nIt should be a non-zero integer !"},
    {2056, "Alarm time is already past !\nAlarm not activated."},
    {2057, "%s\nSize : %ld\nCreated : %s"},
    {2100, "You must specify a path for transaction databases."},
    {2101, "Database reopen failed in Conflict Resolution !\nCancelling further conflict detection."},
    {2118, "No filename specified !"},
    {2121, "Record Type"},
    {2122, "Importing ..."},
    {2123, "Error in File %s, Line %d"},
    {2124, "Click on Cancel to abort, on Continue to go to the next record"},
    {2125, "Specify the type for the following Activity"},
    {2126, "Do you really want to abort import ?"},
    {2130, "Click to embed an OLE object"},
    {2131, "Click to copy the selected OLE object to the clipboard"},
    {2132, "Click to cut the selected OLE object to the clipboard"},
    {2133, "Click to paste OLE object from the clipboard"},
    {2134, "Click to link to an OLE object"},
    {2135, "Click to tile the OLE objects on the workslate"},
    {2136, "Click to cascade the OLE objects on the workslate"},
    {2137, "Click for link maintenance"},
    {2138, "Click to exit from workslate"},
    {2145, "Cannot start the print job."},
    {2148, "Week Beginning %s"},
    {2151, "Cannot archive over current calendar !\nPlease specify another path."},
    {2152, "Cannot create the archive database !\nPlease retry another path."},
    {2155, "Validating Resources ..."},
    {2156, "Updating local Calendar ..."},
    {2157, "Resource error logged in error file ..."},
    {2158, "Activities error logged in error file ..."},
    {2159, "Specified remote calendar [Created on %s] was not created from this local calendar [Created on %s]"},
    {2160, "Updating local calendar against remote calendar checked out on %s."},
    {2161, "%d activities in your calendar are marked as done.\nThis is resulting in unnecessary disk space utilisation.\nYou can remove the done activities by specifying the date and clicking on 'Purge Now'"},
    {2162, "Please specify the string for search."},
    // Object client window class and clipboard formats.
    {20000, "CLILIB:OleClass"},
    {20006, "Native"},
    {20007, "OwnerLink"},
    {20008, "ObjectLink"},
};
// clang-format on

constexpr bool sorted_and_unique() {
    // Starts at 1 because each step compares an entry with the one before it. Gaps are fine, as
    // from 53 to 200; an equal or smaller number is not, so a second 53 after the first would give
    // false.
    for (std::size_t i = 1; i < std::size(kStrings); ++i)
        if (kStrings[i - 1].id >= kStrings[i].id) return false;
    // Reached only when each neighbouring pair rises strictly. That is enough for the whole table:
    // if every step goes up, no number can come back further on, so repeats that are not
    // neighbours are ruled out as well.
    return true;
}
// An entry added in the wrong place, or under a number already taken, stops the build here.
// Without this check the binary search could walk past an entry that is present, and load_string
// would return an empty text with nothing to show why.
static_assert(sorted_and_unique(), "string table must be sorted by number, without repeats");

// Returns a pointer into the table itself, valid for the whole run, or null when the number is
// absent. Every int is accepted: a negative number or one above 20008 simply finds nothing.
// Callers must test for null before they read the entry.
const StringEntry* find(int id) {
    // One past the last entry. It bounds the search and is also what the search returns when every
    // number in the table is below id, so it may be compared with but not read.
    const StringEntry* end = std::end(kStrings);
    // Finds the first entry whose number is not below id: 53 stops at 53 itself, while 201 passes
    // 200 and stops at 202. The comparison takes an entry on the left and a plain number on the
    // right, the order in which lower_bound calls it, so no dummy entry has to be built for the
    // search.
    const StringEntry* it = std::lower_bound(std::begin(kStrings), end, id,
                                             [](const StringEntry& e, int n) { return e.id < n; });
    // The test against end must come first: for 20009 the search ends there, and reading the
    // number would go past the array. The second test rejects a near miss: 201 has stopped at 202,
    // which is not equal, so the result is null and not the text of the next entry.
    return (it != end && it->id == id) ? it : nullptr;
}

}  // namespace

// Gives the caller a string of its own, which it can keep or change without touching the table.
// Formats come back unfilled: 925 still holds its %s, and the caller must supply arguments that
// match the placeholders in number and type. Because an absent number is reported only by an empty
// text, has_string is the way to ask about presence itself.
std::string load_string(int id) {
    const StringEntry* e = find(id);
    // A std::string must not be built from a null pointer, so the absent case makes an empty one
    // without touching the entry. Otherwise the characters are copied up to the terminating zero;
    // 2043 gives "Archive".
    return e ? std::string(e->text) : std::string();
}

// Runs the same search as load_string but copies no text, so it is the cheaper call when only
// presence matters. For 202 it is true, for 201 false.
bool has_string(int id) { return find(id) != nullptr; }

// Together with string_table_end this forms a half-open range, ready for a plain pointer loop or a
// standard algorithm. The entries are constant and live as long as the program, so a caller may
// keep the pointers but must not free them.
const StringEntry* string_table_begin() { return std::begin(kStrings); }
// Points just behind the entry for 20008, the highest number. A loop stops when it reaches this
// pointer and must not read through it.
const StringEntry* string_table_end() { return std::end(kStrings); }
// Counts entries, and equals end minus begin. It says nothing about the range of numbers: they
// start at 4 and have wide gaps, so a loop from 0 to this size would not visit the string numbers.
// The value comes from the array's type and follows along when entries are added or removed.
std::size_t string_table_size() { return std::size(kStrings); }

}  // namespace varnola
