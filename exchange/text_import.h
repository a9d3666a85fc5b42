#pragma once
// Import of Activities from delimited text: the file layout export writes with the
// format-string forms (a date as month, day and year, a time as hour and minute).
//
// A line is read whole, ended by LF, CR LF or CR; a byte-order mark before the first line is
// dropped. Values are split at the delimiter, a run of delimiters counting as one. With type
// mode 1 the first value is the type word; then come the values of the selected fields in
// field-number order.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {

// Type modes.
constexpr int kTypeFromFile = 1;
constexpr int kTypePrompt = 2;
constexpr int kTypeSchedule = 3;
constexpr int kTypeToDo = 4;
constexpr int kTypeEvent = 5;

// Lines longer than this are refused, so a file without line ends cannot fill the memory.
constexpr size_t kMaxImportLine = 64 * 1024;

struct ImportSettings {
    std::string path;
    int delimiter_kind = 1;
    char delimiter = ',';
    uint32_t fields = 0;  // bit n = field n (0..6) is on every line
    bool edit_before_writing = false;
    bool ignore_conflicts = false;  // kept from the dialog; nothing consults it
    int type_mode = kTypeFromFile;
};

// What a line needs from the calendar.
struct ImportEnv {
    TaskRecord base;                 // the new-record defaults every line starts from
    uint32_t user = 0x40000005;      // the current user: the Resource unless a line names one
    uint8_t default_priority = 'B';  // for a priority that is not A, B or C
    // The id of the Resource with this name (the lookup rule of the res set); 0 when none.
    std::function<uint32_t(const std::string&)> find_resource;
};

enum class LineProblem {
    None,
    Empty,            // no value at all: the line is passed over
    FieldMissing,     // the values ran out, or a number had no digit, at `field`
    UnknownType,      // `value` is not "Schedule", "To-Do" or "Event"
    UnknownResource,  // no Resource is named `value`
    InvalidUtf8,
    TooLong,
};

struct ParsedLine {
    TaskRecord record;  // kind 0 in type mode Prompt (the user chooses)
    uint32_t resource = 0;
    LineProblem problem = LineProblem::None;
    int field = -1;     // the field reached, for FieldMissing
    std::string value;  // the value refused
    bool description_cut = false;
};

// Reads one line (without its end). `first_line` drops a leading byte-order mark.
ParsedLine parse_import_line(std::string_view line, const ImportSettings& settings,
                             const ImportEnv& env, bool first_line = false);

// The texts of the error form for a line in error: the problem (1190), "Error in File %s,
// Line %d" (1188) and "Click on Cancel to abort, ..." (1189).
std::vector<std::string> line_error_texts(const ParsedLine& line, const std::string& path,
                                          int line_number);

// Whole lines from a descriptor, in chunks, so any file size reads in bounded memory.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    // The next line without its end; false at the end of the file or on a read error
    // (error() then holds -errno). A line longer than kMaxImportLine comes back cut to that
    // length with *too_long set; its rest is passed over.
    bool next(std::string& line, bool* too_long);
    int64_t bytes_read() const { return consumed_; }
    int error() const { return error_; }

  private:
    bool fill();
    int fd_;
    std::string buf_;
    size_t pos_ = 0;
    bool eof_ = false;
    bool skip_lf_ = false;
    int error_ = 0;
    int64_t consumed_ = 0;
};

// Opens a file for import: regular files only (a FIFO, device or directory is refused
// before anything could block on it). Returns the descriptor, or -errno (-EINVAL for a file
// that is not regular).
int open_import_file(const std::string& path, int64_t* size);

// The user's side of an import. Unset hooks: Prompt stores Schedules, errors go on, no edit.
struct ImportHooks {
    // Prompt form: the kind chosen (0x02, 0x01, 0x04) or 0 for Abort.
    std::function<uint8_t(const TaskRecord&)> ask_type;
    // Error form with line_error_texts: true for Continue (or Help), false for Cancel.
    std::function<bool(const std::vector<std::string>&)> show_error;
    // Edit before Writing: true to store the (changed) record for the (changed) Resources.
    std::function<bool(TaskRecord&, std::vector<uint32_t>&)> edit;
    // Progress: the count stored and the share of the file read (0..1).
    std::function<void(int stored, double share)> progress;
    // Lets waiting window messages run; true when Cancel was pressed since the last call.
    std::function<bool()> poll_cancel;
    // "Do you really want to abort import ?": true for Yes.
    std::function<bool()> confirm_abort;
};

struct ImportResult {
    int stored = 0;
    int lines = 0;
    int errors = 0;        // lines in error
    int skipped = 0;       // lines Cancelled in the editor, or in error and continued
    int cut = 0;           // descriptions cut to 99 bytes
    bool aborted = false;  // ended by the user
    bool store_failed = false;
    int read_error = 0;  // -errno when the file could not be read to its end
};

// Lines stored per transaction when no form comes between them.
constexpr size_t kImportBatch = 5000;

// Reads every line of fd and stores its Activity. Pending lines are stored in batches of
// `batch` Activities, each one transaction, and the pending batch is stored before any
// form (prompt, error, editor, abort question) shows, so what the user saw stored stays
// stored whatever is answered. Progress is given after each batch and at least every 250 ms.
ImportResult read_import_file(const ActivityContext& ctx, const ImportSettings& settings, int fd,
                              int64_t file_size, const ImportEnv& env, const ImportHooks& hooks,
                              size_t batch = kImportBatch);

// A plain parse of the same file: every line parsed into its record, nothing stored.
// Returns the number of complete lines.
int parse_import_file(const ImportSettings& settings, int fd, const ImportEnv& env,
                      std::vector<ParsedLine>* out = nullptr);

}  // namespace varnola
