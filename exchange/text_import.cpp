/*
 * Reads delimited text into Activity records and stores them in batches. open_import_file yields a
 * descriptor for a regular file, LineReader cuts its bytes into lines of bounded length, and
 * parse_import_line turns one line into a ParsedLine holding either a record or a problem.
 * read_import_file drives these steps, consults the user through its hooks and commits pending
 * records before each question, so an abort keeps the lines that came earlier. parse_import_file
 * runs the same parsing without storing.
 */
#include "exchange/text_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "dates/caldate.h"
#include "exchange/text_fields.h"
#include "platform/string_table.h"
#include "store/record_codec.h"

namespace varnola {
namespace {

constexpr size_t kDescriptionBytes = TaskRecord::kDescriptionSize - 1;
constexpr size_t kChunk = 64 * 1024;

std::string_view trim_right(std::string_view v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}
std::string_view trim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    return trim_right(v);
}
// A value as C text: whatever follows a NUL was never part of it.
std::string_view up_to_nul(std::string_view v) {
    const size_t nul = v.find('\0');
    return nul == std::string_view::npos ? v : v.substr(0, nul);
}

// Decimal digits after optional blanks; the rest is ignored. Long runs saturate. False when
// no digit comes.
bool read_number(std::string_view v, long* out) {
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    if (i == v.size() || v[i] < '0' || v[i] > '9') return false;
    // Growth stops once n passes 100000, so "1234567" reads as 123456 and no run of digits can
    // overflow; the result is at most 1000009, which the callers then clamp.
    long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = n > 100000 ? n : n * 10 + (v[i] - '0');
    *out = n;
    return true;
}

// For a year (1901, 1900, 5000), 93 gives 1900, not 1993, and 9999 gives 5000; for a month (2, 1,
// 12), 0 gives 1 and 13 gives 12.
long clamp_low_high(long n, long low_from, long low_to, long high) {
    // "below low_from reads as low_to": month and day below 2 read as 1, a year below 1901
    // as 1900, an hour or minute below 1 as 0.
    if (n < low_from) return low_to;
    return n > high ? high : n;
}

// A run of delimiters counts as one, so an empty value disappears and the later ones move up:
// "a,,b" gives "a" and "b". The values are views into line, which must outlive them.
std::vector<std::string_view> split_values(std::string_view line, char delimiter) {
    std::vector<std::string_view> values;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == delimiter) ++i;
        if (i == line.size()) break;
        size_t end = line.find(delimiter, i);
        if (end == std::string_view::npos) end = line.size();
        values.push_back(line.substr(i, end - i));
        i = end;
    }
    return values;
}

// Letter case and trailing blanks are ignored, leading blanks are not: "event " is an Event, "
// event" gives 0. Only ASCII letters are folded, so the result doesn't depend on the locale.
uint8_t kind_of_word(std::string_view word) {
    word = trim_right(word);
    auto same = [&](std::string_view w) {
        if (w.size() != word.size()) return false;
        for (size_t i = 0; i < w.size(); ++i) {
            char a = word[i];
            if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
            char b = w[i];
            if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
            if (a != b) return false;
        }
        return true;
    };
    if (same("Schedule")) return TaskRecord::kKindSchedule;
    if (same("To-Do")) return TaskRecord::kKindToDo;
    if (same("Event")) return TaskRecord::kKindEvent;
    return 0;
}

bool before(CalDate d1, ClockTime t1, CalDate d2, ClockTime t2) {
    const JulianDay j1 = julian_day(d1), j2 = julian_day(d2);
    if (j1 != j2) return j1 < j2;
    return (t1.hour * 60 + t1.minute) * 60 + t1.seconds <
           (t2.hour * 60 + t2.minute) * 60 + t2.seconds;
}

}  // namespace

// Starts from env.base, so a field that is not selected keeps its default, then consumes the
// values from left to right: the type word if the file has one, then the selected fields in number
// order. It returns at the first problem with the record only partly filled, so callers must test
// problem before using it.
ParsedLine parse_import_line(std::string_view line, const ImportSettings& s, const ImportEnv& env,
                             bool first_line) {
    ParsedLine out;
    TaskRecord& r = out.record;
    r = env.base;
    out.resource = env.user;
    r.resource = env.user;
    // The byte order mark is valid UTF-8 and would pass the check below, then stick to the first
    // value and make a type word such as "Event" unknown.
    if (first_line && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!valid_utf8(line)) {
        out.problem = LineProblem::InvalidUtf8;
        return out;
    }
    const std::vector<std::string_view> values = split_values(line, s.delimiter);
    // True for a blank line and for one made only of delimiters; read_import_file passes over
    // these without reporting an error. Past this test values[0] exists.
    if (values.empty()) {
        out.problem = LineProblem::Empty;
        return out;
    }
    size_t next = 0;
    switch (s.type_mode) {
        case kTypeFromFile: {
            const std::string_view word = up_to_nul(values[next++]);
            r.kind = kind_of_word(word);
            if (r.kind == 0) {
                out.problem = LineProblem::UnknownType;
                out.value = std::string(trim_right(word));
                return out;
            }
            break;
        }
        case kTypeSchedule:
            r.kind = TaskRecord::kKindSchedule;
            break;
        case kTypeToDo:
            r.kind = TaskRecord::kKindToDo;
            break;
        case kTypeEvent:
            r.kind = TaskRecord::kKindEvent;
            break;
        default:
            // No kind yet: in prompt mode read_import_file fills it in from ask_type.
            r.kind = 0;
            break;
    }

    bool read_start_date = false, read_stop_date = false;
    // Ends at StopTime, so the bits for DoneDate and DoneTime have no effect here.
    for (int f = 0; f <= int(TextField::StopTime); ++f) {
        if (!(s.fields & (1u << f))) continue;
        const TextField field = TextField(f);
        // Dates and times are read only in their split form, "01,05,1993" as three values and
        // "09,00" as two.
        const size_t need = field == TextField::StartDate || field == TextField::StopDate   ? 3
                            : field == TextField::StartTime || field == TextField::StopTime ? 2
                                                                                            : 1;
        // next never passes values.size(), so the subtraction can't wrap. With Description and
        // StartDate chosen, "Event,Lunch,01,05" has two values left where three are needed and
        // reports field 3 missing.
        if (values.size() - next < need) {
            out.problem = LineProblem::FieldMissing;
            out.field = f;
            return out;
        }
        long n[3] = {0, 0, 0};
        if (need > 1) {
            // A value that doesn't start with a digit after blanks is reported like a missing one.
            // Text after the digits is ignored, so "05th" reads as 5.
            for (size_t k = 0; k < need; ++k)
                if (!read_number(values[next + k], &n[k])) {
                    out.problem = LineProblem::FieldMissing;
                    out.field = f;
                    out.value = std::string(values[next + k]);
                    return out;
                }
        }
        switch (field) {
            case TextField::Description: {
                const std::string_view d = up_to_nul(values[next]);
                const std::string_view kept = rec::utf8_prefix(d, kDescriptionBytes);
                // Compared with the text already ended at a NUL, so only the byte limit counts as
                // a cut.
                out.description_cut = kept.size() < d.size();
                r.description = std::string(kept);
                break;
            }
            case TextField::ResourceName: {
                const std::string name(trim(up_to_nul(values[next])));
                // An id of 0 means not found, so without a find_resource hook each name is refused
                // as unknown.
                const uint32_t id = env.find_resource ? env.find_resource(name) : 0;
                if (id == 0) {
                    out.problem = LineProblem::UnknownResource;
                    out.value = name;
                    return out;
                }
                out.resource = id;
                r.resource = id;
                break;
            }
            case TextField::Priority: {
                const std::string_view p = trim(values[next]);
                char c = p.empty() ? 0 : p[0];
                if (c >= 'a' && c <= 'c') c = char(c - 'a' + 'A');
                r.priority = (c >= 'A' && c <= 'C') ? uint8_t(c) : env.default_priority;
                break;
            }
            case TextField::StartDate:
            case TextField::StopDate: {
                // The file gives month, day, year, while CalDate takes the day first. Clamping
                // comes before the narrowing casts, since 300 would otherwise wrap to 44 and look
                // like a number in range. "02,31,1993" passes the clamps as day 31 of month 2, and
                // clamp_date then makes it 28 February.
                CalDate d{uint8_t(clamp_low_high(n[1], 2, 1, 31)),
                          uint8_t(clamp_low_high(n[0], 2, 1, 12)),
                          int16_t(clamp_low_high(n[2], 1901, 1900, 5000))};
                clamp_date(d);  // 31 February is no date: the month's last day
                (field == TextField::StartDate ? r.start_date : r.stop_date) = d;
                (field == TextField::StartDate ? read_start_date : read_stop_date) = true;
                break;
            }
            case TextField::StartTime:
            case TextField::StopTime: {
                // n[0] is the hour and n[1] the minute, but the minute comes first in the
                // initializer. "24,75" becomes 23:59.
                ClockTime t{0, uint8_t(clamp_low_high(n[1], 1, 0, 59)),
                            uint8_t(clamp_low_high(n[0], 1, 0, 23)), 0};
                (field == TextField::StartTime ? r.start_time : r.stop_time) = t;
                break;
            }
            default:
                break;
        }
        next += need;
    }
    // A line without a stop date ends on its start date rather than on the default one, and
    // a stop before the start becomes the start.
    if (read_start_date && !read_stop_date) r.stop_date = r.start_date;
    // Times count as well: on one day, a start at 10:00 with a stop at 09:00 gives a stop at
    // 10:00. When the stop time isn't selected, the one from env.base is compared.
    if (before(r.stop_date, r.stop_time, r.start_date, r.start_time)) {
        r.stop_date = r.start_date;
        r.stop_time = r.start_time;
    }
    // An imported Activity is a single one, even if env.base carries a repetition; the repeat
    // fields are set to match its start date.
    r.flags &= uint8_t(~TaskRecord::kFlagRepeats);
    r.repeat_first = r.repeat_last = r.start_date;
    r.repeat_param = uint16_t(day_of_week(r.start_date));
    return out;
}

// Gives three texts in order: the problem, the file and line, and the hint on cancelling. The
// default case words a missing field; read_import_file doesn't call this for None or Empty.
std::vector<std::string> line_error_texts(const ParsedLine& line, const std::string& path,
                                          int line_number) {
    using namespace exchange_text;
    const std::string n = std::to_string(line_number);
    std::string problem;
    switch (line.problem) {
        case LineProblem::UnknownType:
            problem = fill_text(kUnknownType, {line.value, n});
            break;
        case LineProblem::UnknownResource:
            problem = fill_text(kUnknownResource, {line.value, n});
            break;
        case LineProblem::InvalidUtf8:
            problem = fill_text(kInvalidUtf8, {n});
            break;
        case LineProblem::TooLong:
            problem = fill_text(kLineTooLong, {n, std::to_string(kMaxImportLine)});
            break;
        default:
            problem = fill_text(load_string(kFieldMissing), {field_name(line.field)});
            break;
    }
    return {problem, fill_text(load_string(kErrorInFile), {path, n}), load_string(kCancelContinue)};
}

// Drops the bytes already used, then appends up to one chunk. Positions in buf_ change, so callers
// must go by pos_ afterwards. A read error ends the input just as the end of the file does, but
// leaves its code in error_.
bool LineReader::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    const size_t old = buf_.size();
    buf_.resize(old + kChunk);
    ssize_t got;
    // A signal can interrupt the read before any data arrives; that is no error, so it is tried
    // again.
    do {
        got = ::read(fd_, buf_.data() + old, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0) error_ = -errno;
        buf_.resize(old);
        eof_ = true;
        return false;
    }
    buf_.resize(old + size_t(got));
    return true;
}

// Accepts LF, CR and CR LF as line ends and returns the line without them. Text beyond
// kMaxImportLine is dropped and flagged, but still read through to the line's end, so the next
// call starts on a new line.
bool LineReader::next(std::string& line, bool* too_long) {
    line.clear();
    *too_long = false;
    size_t scanned = 0;  // bytes of buf_ from pos_ known to hold no line end
    for (;;) {
        // The LF of a CR LF is dropped on the next call, because the CR may be the last byte in
        // the buffer. For "a\r\nb" the first call returns "a" at the CR and the second skips the
        // LF and returns "b".
        if (skip_lf_) {
            if (pos_ == buf_.size() && !fill()) return false;
            skip_lf_ = false;
            if (buf_[pos_] == '\n') {
                ++pos_;
                ++consumed_;
            }
        }
        size_t i = pos_ + scanned;
        while (i < buf_.size() && buf_[i] != '\n' && buf_[i] != '\r') ++i;
        if (i < buf_.size()) {
            const size_t len = i - pos_;
            // A line of exactly kMaxImportLine bytes still fits; one byte more sets too_long.
            const size_t room = kMaxImportLine > line.size() ? kMaxImportLine - line.size() : 0;
            line.append(buf_, pos_, len < room ? len : room);
            if (len > room) *too_long = true;
            skip_lf_ = buf_[i] == '\r';
            consumed_ += int64_t(len + 1);
            pos_ = i + 1;
            return true;
        }
        // No end yet: keep what fits, drop the rest of an overlong line, read on.
        const size_t len = buf_.size() - pos_;
        const size_t room = kMaxImportLine > line.size() ? kMaxImportLine - line.size() : 0;
        line.append(buf_, pos_, len < room ? len : room);
        if (len > room) *too_long = true;
        consumed_ += int64_t(len);
        // With all bytes marked used, fill empties the buffer before reading, so a huge line never
        // makes it hold more than one chunk.
        pos_ = buf_.size();
        scanned = 0;
        // Text after the last line end still counts as a line, while a file that ends in a line
        // end gives no extra empty one.
        if (!fill()) return !line.empty() || *too_long;
    }
}

int open_import_file(const std::string& path, int64_t* size) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Failures come back as a negative errno value, and *size is set only on success.
    if (fd < 0) return -errno;
    struct stat st;
    // Tests the open descriptor rather than the path, so the file checked is the one that will be
    // read. Directories, FIFOs and devices give -EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EINVAL;
    }
    // The flag was needed only for the open; with it cleared, reads wait for data as usual.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (size) *size = st.st_size;
    return fd;
}

ImportResult read_import_file(const ActivityContext& ctx, const ImportSettings& s, int fd,
                              int64_t file_size, const ImportEnv& env, const ImportHooks& hooks,
                              size_t batch_size) {
    using Clock = std::chrono::steady_clock;
    ImportResult res;
    // With no importable field chosen the file isn't read at all, and the result stays empty.
    if ((s.fields & kCurrentFields) == 0) return res;
    LineReader reader(fd);
    std::vector<NewActivity> pending;
    pending.reserve(batch_size);
    auto last_progress = Clock::now();
    auto share = [&] {
        // An empty file, or a size not known, counts as complete, which avoids a division by zero.
        return file_size > 0 ? double(reader.bytes_read()) / double(file_size) : 1.0;
    };
    // One transaction per batch: all of it is stored or none of it.
    auto commit = [&] {
        // Nothing pending is a success without a transaction, so commit can be called ahead of any
        // question.
        if (pending.empty()) return true;
        const size_t n = pending.size();
        const bool ok = add_activities(ctx, pending, nullptr);
        // Cleared on failure too, so a failed batch is never stored by a later call.
        pending.clear();
        if (ok)
            res.stored += int(n);
        else
            res.store_failed = true;
        if (hooks.progress) hooks.progress(res.stored, share());
        last_progress = Clock::now();
        return ok;
    };
    std::string line;
    bool too_long = false;
    bool cancel_pressed = false;
    while (reader.next(line, &too_long)) {
        ++res.lines;
        // Waiting window messages run every 16 lines, so Cancel is seen within a few lines.
        if (hooks.poll_cancel && (res.lines & 15) == 0 && hooks.poll_cancel())
            cancel_pressed = true;
        // If the user decides to go on, the line just read is still parsed below, and the cleared
        // flag lets a later Cancel ask again. Without a confirm_abort hook the import stops at
        // once.
        if (cancel_pressed) {
            cancel_pressed = false;
            if (!commit()) break;
            if (!hooks.confirm_abort || hooks.confirm_abort()) {
                res.aborted = true;
                break;
            }
        }
        ParsedLine p = parse_import_line(line, s, env, res.lines == 1);
        // Overrides whatever the parser found: the shortened line may end inside a character and
        // look like bad UTF-8, or may even parse well.
        if (too_long) p.problem = LineProblem::TooLong;
        if (p.problem == LineProblem::Empty) continue;
        if (p.problem != LineProblem::None) {
            // errors counts each faulty line, skipped only those the import went past, so a line
            // that leads to an abort is in errors alone. Without a show_error hook faulty lines
            // are skipped.
            ++res.errors;
            if (!commit()) break;
            const bool go_on =
                !hooks.show_error || hooks.show_error(line_error_texts(p, s.path, res.lines));
            if (!go_on) {
                res.aborted = true;
                break;
            }
            ++res.skipped;
            continue;
        }
        if (s.type_mode == kTypePrompt) {
            if (!commit()) break;
            const uint8_t kind =
                hooks.ask_type ? hooks.ask_type(p.record) : TaskRecord::kKindSchedule;
            // A kind of 0 from ask_type aborts the import.
            if (kind == 0) {
                res.aborted = true;
                break;
            }
            p.record.kind = kind;
        }
        std::vector<uint32_t> resources{p.resource};
        if (s.edit_before_writing) {
            if (!commit()) break;
            // The hook may change both the record and the Resources. A refused edit, an empty
            // Resource list or no hook at all skips the line, and the import goes on.
            if (!hooks.edit || !hooks.edit(p.record, resources) || resources.empty()) {
                ++res.skipped;
                continue;
            }
        }
        if (p.description_cut) ++res.cut;
        pending.push_back(
            NewActivity{ActivityDraft{std::move(p.record), {}}, std::move(resources)});
        // When the user is asked about each line, its record is stored at once instead of waiting
        // for a full batch. Otherwise progress is shown at most every 250 ms between commits,
        // since commit reports it and restarts the clock itself.
        if (pending.size() >= batch_size || s.edit_before_writing || s.type_mode == kTypePrompt) {
            if (!commit()) break;
        } else if (hooks.progress &&
                   Clock::now() - last_progress >= std::chrono::milliseconds(250)) {
            hooks.progress(res.stored, share());
            last_progress = Clock::now();
        }
    }
    // Stores the last, partly filled batch: 250 good lines with a batch size of 100 are stored as
    // 100, 100 and 50. After an abort nothing is pending, as each of those paths committed first.
    if (!res.store_failed) commit();
    res.read_error = reader.error();
    if (hooks.progress) hooks.progress(res.stored, share());
    return res;
}

// Returns how many lines parsed without a problem; out, when given, receives each line in file
// order, faulty and empty ones included, so entry i belongs to line i + 1.
int parse_import_file(const ImportSettings& s, int fd, const ImportEnv& env,
                      std::vector<ParsedLine>* out) {
    LineReader reader(fd);
    std::string line;
    bool too_long = false;
    int complete = 0, number = 0;
    while (reader.next(line, &too_long)) {
        ParsedLine p = parse_import_line(line, s, env, ++number == 1);
        if (too_long) p.problem = LineProblem::TooLong;
        if (p.problem == LineProblem::None) ++complete;
        if (out) out->push_back(std::move(p));
    }
    return complete;
}

}  // namespace varnola
