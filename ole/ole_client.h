#pragma once
// Making objects for a slate and moving them through the clipboard, and how the object
// layer's failures are shown.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ole_object.h"

class QMimeData;

namespace varnola {

// The MIME type of an object on the clipboard: its object file's bytes (tag and stream).
inline constexpr char kObjectMimeType[] = "application/x-varnola-object";

// Shows a status above 2 as the program's box: a beep, title "OLE Client error", the status's
// text. Returns true when the status was an error.
bool report_ole_status(int status, QWidget* owner = nullptr);

// An embedded object holding a file's bytes (a local regular file, read without following a
// final link). ole::kOk, ole::kOpenDocument when it cannot be read, ole::kStream for 4 GiB
// or more.
int embed_file(const std::string& path, ObjectData& out);
// An embedded object of bytes under a document name.
ObjectData embed_bytes(const std::string& document, std::vector<uint8_t> bytes);
// A linked object for an absolute path to a local regular file; ole::kOk or
// ole::kOpenDocument.
int link_file(const std::string& path, ObjectData& out);

// Runs the object's verb: an embedded object opens in a working copy (its changes come back
// through `changed`), a link opens its target; what the desktop would execute is refused
// with ole::kLaunch. A failure found later (the handler) is reported through `failed`. The
// working copy goes to `copy`, whose owner keeps it while the object can still change.
int run_object_verb(const ObjectData& object, std::function<void(std::vector<uint8_t>)> changed,
                    std::function<void(int)> failed, std::unique_ptr<WorkingCopy>& copy);

// What 905 would paste: our object type; a uri-list of exactly one local regular file (its
// bytes embedded); a PNG image; plain text. None for anything else.
std::optional<ObjectData> object_from_clipboard();
bool clipboard_has_object();
// Copy: our object type and the picture as PNG.
bool put_object_on_clipboard(const ObjectData& object);

// The file dialogs of the slate ("Link To", "Change Link"), answerable by a test through
// queue_file_answer (controls/file_answer.h).
QString choose_file(QWidget* parent, const QString& title);

}  // namespace varnola
