#pragma once
// The view object's three method tables (server, document, object) as one interface, with
// the statuses other programs get. On this desktop the caller is the program itself (the
// view file, Edit > Copy); the tables keep the rules in one place: which formats exist and
// in what order, what each answers, and the picture's bounds.

#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "ole/view_object.h"

namespace varnola {

enum class ViewFormat { None = 0, Native, OwnerLink, Metafile, Bitmap, ObjectLink };

// An object's bounds in 0.01 mm, as left, top, right, bottom; all -1 while unset.
struct ViewBounds {
    int left = -1, top = -1, right = -1, bottom = -1;
};

// What the tables need from the program.
struct ViewServerHost {
    std::function<const ViewState&()> state;            // the program-wide state
    std::function<int()> view;                          // the view shown
    std::function<std::string()> user_name;             // the user's name for the data
    std::function<void(const ViewObjectData&)> apply;   // SetData: show that calendar and view
    std::function<void(const std::string&)> set_title;  // SetHostNames
    std::function<void(bool take_focus)> show;          // Show / DoVerb with show
    std::function<void()> end;                          // Release of the server: the run ends
};

class ViewServer {
  public:
    explicit ViewServer(ViewServerHost host) : host_(std::move(host)) {}

    // Server table.
    int open(const std::string&) { return 0; }
    int create(const std::string& cls, const std::string& document);
    int create_from_template(const std::string&, const std::string&) { return 0; }
    int edit(const std::string& cls, const std::string& document) { return create(cls, document); }
    int exit() { return 0; }
    int release_server();
    int execute(const std::string&) { return 38; }

    // Document table.
    int save() { return 0; }
    int close() { return 0; }
    int set_host_names(const std::string& client, const std::string& document);
    int set_doc_dimensions(const ViewBounds& bounds);
    int get_object(const std::string& item);
    int release_document() { return 0; }
    int set_document_color_scheme() { return 23; }
    int execute_document(const std::string&) { return 38; }

    // Object table.
    int query_protocol() { return 0; }
    int release_object() { return 0; }
    int show(bool take_focus);
    int do_verb(int verb, bool show, bool take_focus);
    int get_data(ViewFormat format, std::vector<uint8_t>& out) const;
    int set_data(ViewFormat format, const std::vector<uint8_t>& data);
    int set_target_device() { return 0; }
    int set_bounds(const ViewBounds& bounds);
    // The format after `previous` in the order Native, OwnerLink, Metafile, Bitmap,
    // ObjectLink; None after the last.
    static ViewFormat enum_formats(ViewFormat previous);
    int set_object_color_scheme() { return 23; }

    // The picture's size in 0.01 mm: the bounds' sides taken positive, one inch when unset.
    QSize extent() const;
    bool shown() const { return shown_; }

  private:
    ViewServerHost host_;
    ViewBounds bounds_;
    bool shown_ = false;
};

}  // namespace varnola
