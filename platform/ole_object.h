#pragma once
// The object layer under the work slates. Linux has no compound documents, so an object is a
// file held in one of three roles:
//   embedded (2)  the bytes of a document, edited as a private working copy;
//   linked (1)    an absolute path to a local regular file, opened where it lies;
//   static (3)    a picture alone.
// An object's stream (what follows the tag in its object file) is, little-endian:
//   "VOB1", kind (1 byte),
//   class (u32 length + bytes: the MIME type), document (u32 + bytes: a link's path, an
//   embedded document's base name), item (u32 + bytes, empty),
//   extent (two i32: width and height in 0.01 mm), picture (u32 + PNG bytes),
//   content (u32 + bytes: the embedded document).
// Every length is checked against what is left of the stream before anything is allocated.
//
// Opening an object runs the desktop's handler through xdg-open from an argument vector,
// never a shell. What the desktop would execute is never opened. Qt Core only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varnola {

// The object layer's statuses: 0 success, 1 wait for the release; above 2 an error whose
// text is string number status.
namespace ole {
constexpr int kOk = 0;
constexpr int kWaitRelease = 1;
constexpr int kMemory = 4;
constexpr int kStream = 5;
constexpr int kFormatNotAvailable = 12;
constexpr int kNotValidObject = 13;
constexpr int kInvalidClass = 20;
constexpr int kNotLinked = 24;
constexpr int kOpenDocument = 33;
constexpr int kLaunch = 35;
}  // namespace ole

enum class ObjectKind : uint8_t { Linked = 1, Embedded = 2, Static = 3 };

struct ObjectData {
    ObjectKind kind = ObjectKind::Embedded;
    std::string mime_type;
    std::string document;
    std::string item;
    int32_t extent_x = 0;  // 0.01 mm
    int32_t extent_y = 0;
    std::vector<uint8_t> picture_png;
    std::vector<uint8_t> content;
    // A link's update option: 0 Automatic, 2 Manual, anything else Cancelled. Not stored: a
    // loaded link starts Automatic.
    int update_option = 0;

    friend bool operator==(const ObjectData&, const ObjectData&) = default;
};

// The stream of an object; empty (status kStream) when a part is 4 GiB or more.
std::vector<uint8_t> encode_object_stream(const ObjectData& object);
// The same stream appended to `out` (an object file being built, so the content is copied
// once); false, with `out` as it was, when a part is 4 GiB or more.
bool append_object_stream(const ObjectData& object, std::vector<uint8_t>& out);
// Decodes a stream; ole::kOk, or ole::kStream for a stream that is short, over-long in any
// of its lengths, of an unknown kind or without the "VOB1" mark.
int decode_object_stream(std::span<const uint8_t> stream, ObjectData& out);

// The largest document an object embeds: its length must fit the object file's 32-bit size.
inline constexpr uint64_t kMaxEmbeddedBytes = 0xFFFFFFFFull - (1u << 20);

// MIME type of a file by name and content ("application/octet-stream" when unknown).
std::string mime_type_of_file(const std::string& path);
// MIME type of bytes and a file name.
std::string mime_type_of_data(const std::string& name, std::span<const uint8_t> bytes);
// The readable name of a class ("PNG image"), the MIME type itself when none is known.
std::string readable_class_name(const std::string& mime_type);

// Whether the desktop would run a file rather than show it: its type, by name or by content,
// is or inherits an executable, a desktop entry, a shared library or a DOS executable.
bool is_executable_type(const std::string& path);
bool is_executable_data(const std::string& name, std::span<const uint8_t> bytes);

// A name that is safe as a file name of its own: the last path part of `name`, without
// control characters, never "." or ".."; "object" when nothing is left.
std::string safe_leaf_name(const std::string& name);

// The private folder (0700) of this run for working copies of embedded objects, under
// $XDG_RUNTIME_DIR (Qt's runtime location when unset). "" when none can be made.
std::string working_copy_folder();

// Runs the desktop's handler for a local file through `xdg-open PATH` (found on PATH). The
// result comes through `done`: ole::kOk, or ole::kLaunch when xdg-open cannot be started or
// exits 3 or 4 (no handler, or the handler failed). Needs a running Qt event loop for the
// result; the launch itself never blocks.
void launch_with_desktop(const std::string& path, std::function<void(int status)> done);

// An embedded object opened for editing: its bytes in a 0600 working copy in the private
// folder, opened with the desktop's handler, and watched (editors save by rename, so the
// folder is watched too). Each time the copy changes on disk `changed` receives its bytes.
class WorkingCopy {
  public:
    ~WorkingCopy();
    // Writes the copy and starts the handler; ole::kOk, ole::kLaunch when the type is one the
    // desktop would execute or the handler fails (reported through `launched`), or
    // ole::kOpenDocument when the copy cannot be written.
    static int open(const ObjectData& object, std::function<void(std::vector<uint8_t>)> changed,
                    std::function<void(int status)> launched, std::unique_ptr<WorkingCopy>& out);
    const std::string& path() const { return path_; }
    // Reads the copy now (as a change would); false when it cannot be read.
    bool refresh();

  private:
    WorkingCopy() = default;
    struct Watch;
    std::string path_;
    std::function<void(std::vector<uint8_t>)> changed_;
    std::unique_ptr<Watch> watch_;
    std::vector<uint8_t> last_;
};

}  // namespace varnola
