#pragma once
// The slate's dialogs: Insert New Object (2014), which offers the desktop's document
// templates and an empty text document by type name, and Links (2012), which maintains the
// slate's linked objects.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/ole_object.h"

namespace varnola {

class SlateWindow;

// One kind of new object: its type name as listed, and the template it starts from (empty
// for the empty text document).
struct NewObjectType {
    std::string type_name;
    std::string template_path;
};
// The desktop's templates folder ($XDG_TEMPLATES_DIR, else the user-dirs entry, else
// ~/Templates): its regular files, then the empty text document.
std::vector<NewObjectType> new_object_types();

// Runs 2014; the new embedded object, or none for Cancel (or a template that cannot be read,
// after its message).
std::optional<ObjectData> run_insert_object_dialog(QWidget* parent);

// Runs 2012 over the slate's linked objects.
void run_links_dialog(SlateWindow* slate);

// The line of a link in 2012: "<class> - <file> - <item> - <option>".
std::string link_line(const ObjectData& link);

}  // namespace varnola
