#pragma once
// The script driver's clipboard verbs: putting a file's bytes on the clipboard under a MIME
// type, and writing every flavour the clipboard holds into a folder.

#include <QString>

namespace varnola {

// Replaces the clipboard with the bytes of `file` as `mime` ("text/uri-list" as given, so a
// test can hand over a list of files). An error text, empty on success.
QString set_clipboard_from_file(const QString& mime, const QString& file);

// Writes each flavour of the clipboard to DIR: "N.bin" with its bytes, in the order the
// clipboard lists them, and "formats.txt" with one "N MIME" line each. An error text, empty
// on success.
QString dump_clipboard(const QString& dir);

}  // namespace varnola
