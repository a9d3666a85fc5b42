#pragma once
// The outline (bookmarks) of a printed PDF: the PDF writer has none, so the finished document
// is rewritten with one.

#include <string>
#include <vector>

#include "print/print_target.h"

namespace varnola {

// Writes the PDF at `pdf_path` again into a new file beside it (created exclusively), with
// the outline's entries at the top level and the document opening on its outline. Returns
// the new file's path, flushed to the disk; empty (and `error` says why) when anything
// failed, in which case no new file is left.
std::string write_with_outline(const std::string& pdf_path,
                               const std::vector<OutlineEntry>& outline, std::string* error);

// The top-level outline of a PDF (titles and target pages from 0) and its /PageMode name
// ("/UseOutlines"); false when the file cannot be read as a PDF.
bool read_pdf_outline(const std::string& pdf_path, std::vector<OutlineEntry>& outline,
                      std::string* page_mode = nullptr);

}  // namespace varnola
