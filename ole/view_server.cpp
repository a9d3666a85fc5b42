#include "ole/view_server.h"

#include <algorithm>
#include <cstdlib>

#include "ole/view_picture.h"

namespace varnola {

int ViewServer::create(const std::string&, const std::string&) {
    bounds_ = {};
    return 0;
}

int ViewServer::release_server() {
    // The run ends by closing the main window itself: posting Exit would run the purge of
    // done Activities when Shift happens to be held.
    if (host_.end) host_.end();
    return 0;
}

int ViewServer::set_host_names(const std::string& client, const std::string& document) {
    if (host_.set_title) host_.set_title("VarnolaCalendar - " + client + ":" + document);
    return 0;
}

int ViewServer::set_doc_dimensions(const ViewBounds& bounds) { return set_bounds(bounds); }

int ViewServer::get_object(const std::string&) {
    bounds_ = {};
    return 0;
}

int ViewServer::show(bool take_focus) {
    shown_ = true;
    if (host_.show) host_.show(take_focus);
    return 0;
}

int ViewServer::do_verb(int, bool show_it, bool take_focus) {
    if (!show_it) return 0;
    return show(take_focus);
}

int ViewServer::get_data(ViewFormat format, std::vector<uint8_t>& out) const {
    out.clear();
    const ViewState& state = host_.state();
    const int view = host_.view();
    const ViewObjectData data = view_object_of(state, view, host_.user_name());
    switch (format) {
        case ViewFormat::Native: {
            const auto bytes = encode_view_object(data);
            if (!bytes) return 13;  // a calendar path that would be cut: no data
            out.assign(bytes->begin(), bytes->end());
            return 0;
        }
        case ViewFormat::Metafile:
            out = view_picture_svg(state, view, extent());
            if (out.empty()) out = blank_picture_svg(extent());
            return 0;
        case ViewFormat::Bitmap: {
            // The picture itself, at the screen's size of its extent.
            const QSize e = extent();
            auto pixels = [](int units) { return std::clamp(units * 96 / 2540, 1, 4096); };
            out = view_picture_png(state, view, QSize(pixels(e.width()), pixels(e.height())));
            return out.empty() ? 12 : 0;
        }
        case ViewFormat::OwnerLink:
        case ViewFormat::ObjectLink:
            return 4;
        case ViewFormat::None:
            break;
    }
    return 12;
}

int ViewServer::set_data(ViewFormat format, const std::vector<uint8_t>& data) {
    if (format != ViewFormat::Native) return 12;
    ViewObjectData d;
    if (!decode_view_object(data, d).empty()) return 13;
    if (host_.apply) host_.apply(d);
    return 0;
}

int ViewServer::set_bounds(const ViewBounds& bounds) {
    bounds_ = bounds;
    return 0;
}

ViewFormat ViewServer::enum_formats(ViewFormat previous) {
    switch (previous) {
        case ViewFormat::None:
            return ViewFormat::Native;
        case ViewFormat::Native:
            return ViewFormat::OwnerLink;
        case ViewFormat::OwnerLink:
            return ViewFormat::Metafile;
        case ViewFormat::Metafile:
            return ViewFormat::Bitmap;
        case ViewFormat::Bitmap:
            return ViewFormat::ObjectLink;
        case ViewFormat::ObjectLink:
            return ViewFormat::None;
    }
    return ViewFormat::None;
}

QSize ViewServer::extent() const {
    // Sizes may come negative (a height measured downwards): taken positive.
    const int w = std::abs(bounds_.right - bounds_.left);
    const int h = std::abs(bounds_.bottom - bounds_.top);
    const bool unset =
        bounds_.left == -1 && bounds_.top == -1 && bounds_.right == -1 && bounds_.bottom == -1;
    if (unset || w == 0 || h == 0) return QSize(kDefaultExtent, kDefaultExtent);
    // A picture larger than 10 m on a side is no picture anyone embeds.
    return QSize(std::min(w, 1000000), std::min(h, 1000000));
}

}  // namespace varnola
