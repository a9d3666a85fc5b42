/*
 * Checks the numbered string table behind `load_string` and `has_string`: exact texts for chosen
 * numbers, complete runs for numbers that are counted through, empty results for numbers outside
 * the table, and text in every entry. The two lookups are tested side by side, so that they agree
 * on what exists. The last test walks the raw entries instead of asking by number.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/string_table.h"

namespace varnola {
namespace {

TEST(StringTable, KnownNumbersGiveTheirTextsExactly) {
    struct Case {
        int id;
        const char* text;
    };
    // Texts with `%s` and `%d` must come back with the markers unfilled: `load_string` does no
    // formatting.
    const Case cases[] = {
        {4, "OLE - Could not alloc or lock memory"},
        {537, "Varnola initialization failed !."},
        {616, "Private Schedule. Description hidden."},
        {782,
         "The %s being deleted is a recurring %s.\nDeleting it will cause ALL the instances of "
         "this %s to be deleted.\nOk to delete ?\n"},
        {791,
         "The following %s will be marked as Done\n\nDescription\t: %s\n\nResource\t: %s\n"
         "Start Date\t: %d/%d/%d\nStop Date\t: %d/%d/%d\n\nClick on YES to mark."},
        {805, "Printed on %s at %s "},  // the trailing blank is part of it
        {884, "Week  - Activities"},    // two blanks, as the font dialog lists it
        {886, "Day   - Activities"},
        {964, "Popup List - Background"},
        {2051,
         "Month Calendar can list at most %d Activities.\nLimit has been reached.\nExtra "
         "Activities will be ignored."},
        {2161,
         "%d activities in your calendar are marked as done.\nThis is resulting in unnecessary "
         "disk space utilisation.\nYou can remove the done activities by specifying the date "
         "and clicking on 'Purge Now'"},
        {20000, "CLILIB:OleClass"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(has_string(c.id)) << c.id;
        EXPECT_EQ(load_string(c.id), c.text) << c.id;
    }
}

TEST(StringTable, RunsOfNumberedListsAreComplete) {
    for (int id = 501; id <= 503; ++id) EXPECT_TRUE(has_string(id)) << id;
    for (int id = 770; id <= 773; ++id) EXPECT_TRUE(has_string(id)) << id;
    for (int id = 806; id <= 811; ++id) EXPECT_TRUE(has_string(id)) << id;
    for (int id = 820; id <= 829; ++id) EXPECT_TRUE(has_string(id)) << id;
    for (int n = 0; n < 8; ++n) EXPECT_TRUE(has_string(str::kFirstFontElement + n)) << n;
    for (int n = 0; n < 13; ++n) EXPECT_TRUE(has_string(str::kFirstColourElement + n)) << n;
    // `rfind` with position 0 can match only at the very start, so this is a prefix test: "OLE - "
    // further along the text would fail.
    for (int status = 4; status <= 53; ++status) {
        std::string t = load_string(status);
        EXPECT_EQ(t.rfind("OLE - ", 0), 0u) << status << ": " << t;
    }
    EXPECT_EQ(load_string(773), "Yearly");
    EXPECT_EQ(load_string(811), "Previous Year");
}

TEST(StringTable, UnknownNumbersAreEmpty) {
    // Several of these sit right beside used numbers: 3 and 54 enclose the run 4 to 53 checked
    // above.
    for (int id : {-1, 0, 3, 54, 201, 926 + 1, 2054, 1000000}) {
        EXPECT_FALSE(has_string(id)) << id;
        EXPECT_EQ(load_string(id), "") << id;
    }
}

TEST(StringTable, EveryEntryHasText) {
    // Without this an empty table would pass, as the loop would check nothing.
    ASSERT_GT(string_table_size(), 0u);
    for (const StringEntry* e = string_table_begin(); e != string_table_end(); ++e)
        EXPECT_NE(e->text[0], '\0') << e->id;
}

}  // namespace
}  // namespace varnola
