/*
 * Adds a flat list of bookmarks to a finished PDF by writing a changed copy, and reads such a list
 * back. write_with_outline loads the document with qpdf, links the outline objects together and
 * writes to a new file in the same directory, leaving the source as it was; the caller decides
 * what to do with the copy. read_pdf_outline turns target page objects back into page numbers.
 * Both catch the standard exceptions qpdf throws and report failure through their return value.
 */
#include "print/pdf_outline.h"

// qpdf 11 asks that its pointer holder transition be chosen before its headers.
#define POINTERHOLDER_TRANSITION 4

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace varnola {

namespace {

// A new file beside `path`, made with O_EXCL; -1 when it cannot be.
int new_file_beside(const std::string& path, std::string& made) {
    // The directory keeps its slash: "/a/b.pdf" gives "/a/", and a bare name gives "./".
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string pattern = dir + ".outline.XXXXXX";
    // mkstemp writes the chosen name over the X characters, so it needs a writable buffer ending
    // in a null.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd >= 0) made = buf.data();
    return fd;
}

}  // namespace

std::string write_with_outline(const std::string& pdf_path,
                               const std::vector<OutlineEntry>& outline, std::string* error) {
    // These stand outside the try block so that fail can clean up after an exception as well.
    std::string made;
    FILE* out = nullptr;
    auto fail = [&](const std::string& why) {
        if (out) ::fclose(out);
        if (!made.empty()) ::unlink(made.c_str());
        if (error) *error = why;
        return std::string();
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(pdf_path.c_str());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
        std::vector<QPDFObjectHandle> items;
        for (const OutlineEntry& e : outline) {
            // A bookmark to a page the document lacks is dropped: with 3 pages, only 0 to 2 are
            // accepted.
            if (e.page < 0 || size_t(e.page) >= pages.size()) continue;
            QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(e.title.toStdString()));
            item.replaceKey("/Parent", outlines);
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            dest.appendItem(pages[size_t(e.page)].getObjectHandle());
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", dest);
            // Handles refer to shared objects, so setting /Next on items.back() changes the item
            // already in the document. The first item ends up without /Prev and the last without
            // /Next.
            if (!items.empty()) {
                item.replaceKey("/Prev", items.back());
                items.back().replaceKey("/Next", item);
            }
            items.push_back(item);
        }
        // Without a usable entry the root is left as it was, and the copy is still written.
        if (!items.empty()) {
            outlines.replaceKey("/First", items.front());
            outlines.replaceKey("/Last", items.back());
            outlines.replaceKey("/Count",
                                QPDFObjectHandle::newInteger(static_cast<long long>(items.size())));
            root.replaceKey("/Outlines", outlines);
            root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        }

        const int fd = new_file_beside(pdf_path, made);
        if (fd < 0) return fail(strerror(errno));
        struct stat st;
        // mkstemp gives access to the owner alone, so the permission bits of the source are
        // carried over.
        if (::stat(pdf_path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
        out = ::fdopen(fd, "wb");
        if (!out) {
            ::close(fd);
            return fail(strerror(errno));
        }
        QPDFWriter writer(pdf);
        // The false leaves the stream open after writing, because the flush and sync below still
        // need it.
        writer.setOutputFile(made.c_str(), out, false);
        writer.write();
        // A stream can carry an error while errno is 0, in which case EIO supplies the message.
        if (::fflush(out) != 0 || ::ferror(out)) return fail(strerror(errno ? errno : EIO));
        // fflush hands the data to the system; fsync then waits for it to reach the disk.
        if (::fsync(::fileno(out)) != 0) return fail(strerror(errno));
        const int closed = ::fclose(out);
        // Cleared before the result is checked, so that fail does not close the stream twice.
        out = nullptr;
        if (closed != 0) return fail(strerror(errno));
        return made;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

bool read_pdf_outline(const std::string& pdf_path, std::vector<OutlineEntry>& outline,
                      std::string* page_mode) {
    outline.clear();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(pdf_path.c_str());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        QPDFOutlineDocumentHelper helper(pdf);
        for (QPDFOutlineObjectHelper& item : helper.getTopLevelOutlines()) {
            OutlineEntry e;
            e.title = QString::fromStdString(item.getTitle());
            // Stays -1 when the target matches no page of the document.
            e.page = -1;
            const QPDFObjGen target = item.getDestPage().getObjGen();
            for (size_t i = 0; i < pages.size(); ++i)
                if (pages[i].getObjectHandle().getObjGen() == target) e.page = int(i);
            outline.push_back(e);
        }
        if (page_mode) {
            QPDFObjectHandle mode = pdf.getRoot().getKey("/PageMode");
            *page_mode = mode.isName() ? mode.getName() : std::string();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace varnola
