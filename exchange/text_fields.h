#pragma once
// The fields of the delimited text files, the delimiter rule and the program's texts that
// export and import show.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace varnola {

// Field numbers: bit n of a field mask stands for field n.
enum class TextField : int {
    Description = 0,
    ResourceName = 1,
    Priority = 2,
    StartDate = 3,
    StartTime = 4,
    StopDate = 5,
    StopTime = 6,
    DoneDate = 7,
    DoneTime = 8,
};
constexpr int kTextFieldCount = 9;

// The source of an export: Current (not done) or Done.
constexpr int kSourceCurrent = 1;
constexpr int kSourceDone = 2;

// The fields a source offers: Current the first seven, Done all nine.
constexpr uint32_t kCurrentFields = 0x7F;
constexpr uint32_t kDoneFields = 0x1FF;
constexpr uint32_t source_fields(int source) {
    return source == kSourceCurrent ? kCurrentFields : kDoneFields;
}

// The field's name (strings 820-826, 828, 829); "" outside 0..8.
std::string field_name(int field);

// "Description     0": the name, blanks and the field number, as the Fields lists show it;
// the number at the end of an entry is its field. -1 when an entry ends in no number 0..8.
std::string field_list_entry(int field);
int field_of_list_entry(std::string_view entry);

// Delimiter kinds.
constexpr int kDelimiterComma = 1;
constexpr int kDelimiterTab = 2;
constexpr int kDelimiterSpace = 3;
constexpr int kDelimiterOther = 4;

// The delimiter of a kind: ',', '\t', ' ', or for Other the character typed.
// Returns false for an Other text that is not exactly one printable ASCII character (an empty
// one would make NUL the delimiter; CR, LF and non-ASCII bytes would break lines or
// characters), leaving *out untouched.
bool delimiter_of(int kind, std::string_view other, char* out);

namespace exchange_text {
inline constexpr int kOverwrite = 818;        // "File %s already exists !\n..."
inline constexpr int kCannotOpen = 819;       // "Cannot open file %s !."
inline constexpr int kMissingFile = 840;      // "File %s doesn't exist !\n..."
inline constexpr int kFieldMissing = 841;     // "%s field missing from the import file !"
inline constexpr int kProgress = 844;         // "Please wait. Importing Activities. %d ..."
inline constexpr int kNoFileName = 2118;      // "No filename specified !"
inline constexpr int kRecordType = 2121;      // "Record Type"
inline constexpr int kImporting = 2122;       // "Importing ..."
inline constexpr int kErrorInFile = 2123;     // "Error in File %s, Line %d"
inline constexpr int kCancelContinue = 2124;  // "Click on Cancel to abort, ..."
inline constexpr int kSpecifyType = 2125;     // "Specify the type for the following Activity"
inline constexpr int kReallyAbort = 2126;     // "Do you really want to abort import ?"

// The import's own refusals.
inline constexpr char kUnknownType[] = "Unknown Activity type \"%s\" in line %d.";
inline constexpr char kUnknownResource[] = "Unknown Resource \"%s\" in line %d.";
inline constexpr char kInvalidUtf8[] = "Line %d is not valid UTF-8.";
inline constexpr char kLineTooLong[] = "Line %d is longer than %d bytes.";
inline constexpr char kNotRegularFile[] = "%s is not a regular file !";
}  // namespace exchange_text

// Fills a text with "%s" and "%d" conversions in order from the arguments (strings for %s,
// numbers for %d); other text is copied as it is. Never reads the text as a printf format.
std::string fill_text(std::string_view format, std::initializer_list<std::string> args);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool valid_utf8(std::string_view text);

}  // namespace varnola
