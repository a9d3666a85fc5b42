/*
 * Shows a slate's objects as child windows and keeps them in step with its file. The slate's
 * entries and the object windows are parallel lists with the same index; an object that could not
 * be loaded has a null window, while its entry stays so that its file is not lost. Opening reads
 * the slate, then its object files; saving writes the object files, then the slate that names
 * them, and only then removes the files of cut objects. Tool buttons, menu and window close all
 * arrive at command(). Object windows report selection and resizing back to their slate.
 */
#include "ole/slate_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/look.h"
#include "ole/object_picture.h"
#include "ole/ole_client.h"
#include "ole/slate_dialogs.h"
#include "ole/slate_tool.h"
#include "platform/prompter.h"
#include "platform/string_table.h"

namespace varnola {
namespace {

constexpr int kFrame = 4;  // the sizing frame of the selected object

// The open slates in the order of opening. The pointers do not own the windows: a slate leaves the
// list on Exit or in its destructor.
std::vector<SlateWindow*>& slates() {
    static std::vector<SlateWindow*> list;
    return list;
}

std::function<void(int)>& status_sink() {
    static std::function<void(int)> sink;
    return sink;
}

QIcon slate_icon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(kLightGrey);
    p.drawRect(2, 4, 27, 23);
    p.setBrush(Qt::white);
    p.drawRect(6, 8, 9, 8);
    p.drawRect(17, 14, 9, 9);
    return QIcon(pm);
}

// Takes an error number of either sign.
QString errno_text(int rc) { return QString::fromLocal8Bit(strerror(rc < 0 ? -rc : rc)); }

}  // namespace

// ---- SlateWindow ----------------------------------------------------------------------------

SlateWindow::SlateWindow(std::string calendar_dir, std::string name, const std::string& title,
                         QWidget* opener)
    : QWidget(qobject_cast<QDialog*>(opener), Qt::Window),
      calendar_dir_(std::move(calendar_dir)),
      name_(std::move(name)) {
    // A window of a modal dialog is not blocked by it; once the dialog is done the slate
    // lives on as a window of its own.
    if (auto* dialog = qobject_cast<QDialog*>(opener))
        connect(dialog, &QDialog::finished, this, [this] {
            // Changing the parent hides the window and loses its place, so the geometry is saved
            // and put back, and the window is shown again unless it is already closing.
            const QRect g = geometry();
            setParent(nullptr, Qt::Window);
            setGeometry(g);
            if (!closing_) show();
            // Giving the tool to the same owner again puts it back in place and on top.
            if (SlateTool::instance()->owner() == this) SlateTool::instance()->set_owner(this);
        });
    setObjectName("OlePanelWnd");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(title.empty() ? QStringLiteral("Object Work Slate")
                                 : QString::fromStdString(title));
    setWindowIcon(slate_icon());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* bar = new QMenuBar(this);
    bar->setObjectName("OLEPANELMENU");
    QAction* exit = bar->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QString::number(slate_cmd::kExit));
    connect(exit, &QAction::triggered, this, [this] { command(slate_cmd::kExit); });
    connect(exit, &QAction::hovered, this, [] { status_help(2138); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    // The layout serves only the menu bar; object windows are placed by their own geometry.
    layout->addStretch();
    resize(520, 380);
}

SlateWindow::~SlateWindow() {
    auto& list = slates();
    // Needed for windows deleted without the Exit command. After Exit the slate is already out of
    // the list and this finds nothing.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

SlateWindow* SlateWindow::open(const std::string& calendar_dir, const std::string& name,
                               const std::string& title, QWidget* opener) {
    // A slate has at most one live window: asking again brings that one to the front. One that is
    // closing does not count, so the slate is then read anew from its file.
    for (SlateWindow* w : slates())
        if (!w->closing_ && w->name_ == name && w->calendar_dir_ == calendar_dir) {
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    ObjFolder obj(calendar_dir, false);
    SlateBlock block;
    if (!obj.ok() || !read_slate(obj, name, block)) {
        error_box_text("The work slate " + name + " cannot be read.");
        return nullptr;
    }
    auto* w = new SlateWindow(calendar_dir, name, title, opener);
    // The block must be in place before load_objects, which makes one window for each of its
    // entries.
    w->block_ = std::move(block);
    slates().push_back(w);
    w->load_objects();
    w->show();
    // The tool comes last because its place is worked out from the slate's place on the screen.
    w->show_tool();
    return w;
}

std::vector<SlateWindow*> SlateWindow::open_windows() { return slates(); }

void SlateWindow::save_and_close_all() {
    SlateTool::destroy();
    // Walks a copy, since each delete takes the slate out of the list itself. A failed save shows
    // its message, but the window goes all the same.
    for (SlateWindow* w : std::vector<SlateWindow*>(slates())) {
        w->save();
        w->closing_ = true;
        delete w;
    }
}

void SlateWindow::set_status_help(std::function<void(int)> show) {
    status_sink() = std::move(show);
}

void SlateWindow::status_help(int number) {
    if (status_sink()) status_sink()(number);
}

void SlateWindow::load_objects() {
    ObjFolder obj(calendar_dir_, false);
    // Every entry gets its slot first, so an entry skipped below simply keeps a null window.
    windows_.assign(block_.entries.size(), nullptr);
    ObjectWindow* first = nullptr;
    for (size_t i = 0; i < block_.entries.size(); ++i) {
        SlateEntry& e = block_.entries[i];
        std::vector<uint8_t> bytes;
        if (e.object_file.empty() || obj.read(e.object_file, bytes) != 0) {
            e.size = 0;
            continue;
        }
        std::string tag;
        std::span<const uint8_t> stream;
        if (!split_object_file(bytes, tag, stream)) {
            e.size = 0;  // shorter than its stored length: left out, its entry stays
            continue;
        }
        // The stored size leaves out the first 4 bytes of the file, here and in save().
        e.size = uint32_t(bytes.size() - 4);
        ObjectData data;
        if ((tag != kTagEmbedded && tag != kTagLinked) ||
            decode_object_stream(stream, data) != ole::kOk)
            continue;
        // Whatever the file says, a link starts with option 0 in each session, so update_link
        // below watches its target.
        if (data.kind == ObjectKind::Linked) data.update_option = 0;
        // Entries store the right and bottom edges one past the object, while QRect counts the
        // last pixel as inside. Left 10 and right 110 become pixels 10 to 109, a width of 100.
        // Swapped edges are put in order by normalized().
        const QRect r(QPoint(e.left, e.top), QPoint(e.right - 1, e.bottom - 1));
        ObjectWindow* w = make_window(std::move(data), r.normalized());
        windows_[i] = w;
        if (w->data().kind == ObjectKind::Linked) w->update_link();
        if (!first) first = w;
    }
    // The first object that loaded is selected, whatever flags were stored; with none loaded, this
    // clears every flag.
    select(first);
}

ObjectWindow* SlateWindow::make_window(ObjectData data, const QRect& r) {
    // The number only makes the widget's name; it keeps counting up, so a name is not used again
    // within this window after a cut.
    auto* w = new ObjectWindow(this, std::move(data), next_object_++);
    w->setGeometry(r);
    w->show();
    return w;
}

// Skips objects that did not load, so positions in this list do not match the indexes of the
// entries.
std::vector<ObjectWindow*> SlateWindow::objects() const {
    std::vector<ObjectWindow*> out;
    for (const auto& w : windows_)
        if (w) out.push_back(w);
    return out;
}

ObjectWindow* SlateWindow::selected() const {
    for (const auto& w : windows_)
        if (w && w->is_selected()) return w;
    return nullptr;
}

void SlateWindow::select(ObjectWindow* target) {
    // The flag in the entry follows the window's state, so the next save stores the selection. A
    // null target leaves nothing selected.
    for (size_t i = 0; i < windows_.size(); ++i) {
        ObjectWindow* w = windows_[i];
        const bool on = w && w == target;
        if (w) w->set_selected(on);
        if (on)
            block_.entries[i].flags |= SlateEntry::kSelected;
        else
            block_.entries[i].flags &= uint8_t(~SlateEntry::kSelected);
    }
    if (target) target->raise();
}

bool SlateWindow::add_object(ObjectData data) {
    ObjFolder obj(calendar_dir_, false);
    SlateEntry e;
    // The object file is created before anything is shown, so a failure leaves the slate
    // unchanged.
    const int rc = obj.ok() ? obj.create_unique(e.object_file) : -obj.error();
    if (rc != 0) {
        error_box_text("No new object file can be made in the OBJ folder: " +
                       errno_text(rc).toStdString());
        return false;
    }
    const QRect area = contentsRect().adjusted(0, menuBarHeight(), 0, 0);
    // Half of the free area, but at least 40 by 30: an area of 60 by 400 gives 40 by 200.
    const QSize size(std::max(40, area.width() / 2), std::max(30, area.height() / 2));
    const QRect r(
        QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size);
    // Entry and window are added as a pair; select() and save() index both lists together.
    block_.entries.push_back(e);
    windows_.push_back(make_window(std::move(data), r));
    select(windows_.back());
    // When this save fails the result is false, yet the object stays in the window and is tried
    // again with the next save.
    return save();
}

int SlateWindow::menuBarHeight() const {
    const auto* bar = findChild<QMenuBar*>("OLEPANELMENU");
    return bar ? bar->height() : 0;
}

void SlateWindow::object_resized(ObjectWindow* w) {
    // Only embedded objects take a new extent from their window size; a link's extent is left
    // alone.
    if (w->data().kind == ObjectKind::Linked) return;
    extent_of_pixels(w->width(), w->height(), w->data().extent_x, w->data().extent_y);
}

bool SlateWindow::save() {
    ObjFolder obj(calendar_dir_, false);
    if (!obj.ok()) {
        error_box_text("The work slate " + name_ +
                       " cannot be saved: " + errno_text(obj.error()).toStdString());
        return false;
    }
    // The first failure ends the save. Object files written before it stay written, but the slate
    // file and the files waiting for removal are untouched.
    for (size_t i = 0; i < block_.entries.size(); ++i) {
        SlateEntry& e = block_.entries[i];
        ObjectWindow* w = windows_[i];
        if (!w) {
            // An object that could not be read keeps its file as it is.
            e.size = 0;
            continue;
        }
        std::vector<uint8_t> file =
            begin_object_file(w->data().kind == ObjectKind::Embedded ? kTagEmbedded : kTagLinked);
        if (!append_object_stream(w->data(), file) || !finish_object_file(file)) {
            report_ole_status(ole::kStream, this);
            return false;
        }
        // The folder is synced once, below, before the slate that names the objects.
        const int rc = obj.write(e.object_file, file, false);
        if (rc != 0) {
            error_box_text("The work slate " + name_ +
                           " cannot be saved: " + errno_text(rc).toStdString());
            return false;
        }
        e.size = uint32_t(file.size() - 4);
        const QRect g = w->geometry();
        // The entry holds positions in 16 bits. The 1 added to right and bottom undoes the
        // subtraction made on loading: pixels 10 to 109 are stored as 10 and 110.
        e.left = int16_t(g.left());
        e.top = int16_t(g.top());
        e.right = int16_t(g.right() + 1);
        e.bottom = int16_t(g.bottom() + 1);
    }
    obj.sync();
    const int rc = write_slate(obj, name_, block_);
    if (rc != 0) {
        error_box_text("The work slate " + name_ +
                       " cannot be saved: " + errno_text(rc).toStdString());
        return false;
    }
    // Removal waits until the new slate is on disk. Removed earlier, a failed write would leave
    // the old slate naming files that are gone. After a failed save the list is kept for the next
    // try.
    for (const std::string& f : removed_files_) obj.remove(f);
    removed_files_.clear();
    return true;
}

bool SlateWindow::command(int id) {
    switch (id) {
        case slate_cmd::kInsert: {
            std::optional<ObjectData> made = run_insert_object_dialog(this);
            if (!made) return false;
            if (!add_object(std::move(*made))) return false;
            // add_object has selected the new object, so this opens it for editing straight away.
            if (ObjectWindow* w = selected()) w->run_verb();
            return true;
        }
        case slate_cmd::kCut:
        case slate_cmd::kCopy:
            // cut_or_copy uses the selected object without testing it, so this check has to come
            // first.
            if (!selected()) {
                QApplication::beep();
                return false;
            }
            cut_or_copy(id == slate_cmd::kCut);
            return true;
        case slate_cmd::kLink:
            link();
            return true;
        case slate_cmd::kPaste:
            paste();
            return true;
        case slate_cmd::kCascade:
        case slate_cmd::kTile:
            arrange(id == slate_cmd::kTile);
            return true;
        case slate_cmd::kLinks:
            run_links_dialog(this);
            return true;
        case slate_cmd::kExit: {
            // A failed save keeps the slate open, with its objects still in the window.
            if (!save()) return false;
            // Set before the tool is handed on and the window hidden, so that an activation change
            // on the way cannot pull the tool back to this slate.
            closing_ = true;
            // The tool goes to the slate opened before this one, else the next one.
            auto& list = slates();
            auto it = std::find(list.begin(), list.end(), this);
            SlateWindow* heir = nullptr;
            if (it != list.end()) {
                if (it != list.begin())
                    heir = *(it - 1);
                else if (it + 1 != list.end())
                    heir = *(it + 1);
            }
            // The tool must leave before this window is deleted, or it would be deleted as its
            // child.
            if (heir)
                SlateTool::instance()->set_owner(heir);
            else
                SlateTool::destroy();
            // Out of the list at once: opening the slate again reads it afresh.
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            hide();
            // Deletion waits for the event loop, because this can run inside the window's own menu
            // action or close event.
            deleteLater();
            return true;
        }
    }
    return false;
}

void SlateWindow::cut_or_copy(bool cut) {
    ObjectWindow* w = selected();
    // The clipboard is filled first, so a cut that fails here loses nothing.
    if (!put_object_on_clipboard(w->data())) {
        report_ole_status(11, this);
        return;
    }
    if (!cut) return;
    auto it = std::find(windows_.begin(), windows_.end(), w);
    const size_t i = size_t(it - windows_.begin());
    // The file is only noted for removal; save() removes it once the slate no longer names it.
    removed_files_.push_back(block_.entries[i].object_file);
    block_.entries.erase(block_.entries.begin() + long(i));
    windows_.erase(it);
    delete w;
    // The selection passes to the last object that has a window, or to none.
    ObjectWindow* last = nullptr;
    for (const auto& x : windows_)
        if (x) last = x;
    select(last);
    save();
}

void SlateWindow::paste() {
    std::optional<ObjectData> o = clipboard_has_object() ? object_from_clipboard() : std::nullopt;
    if (!o) {
        QApplication::beep();
        return;
    }
    // The pasted object gets an object file of its own, like a newly inserted one.
    add_object(std::move(*o));
}

void SlateWindow::link() {
    SlateTool* tool = SlateTool::instance();
    // The tool is off while the file dialog is up, so no second command can be started from it.
    tool->setEnabled(false);
    const QString path = choose_file(this, QStringLiteral("Link To"));
    tool->setEnabled(true);
    if (path.isEmpty()) return;
    ObjectData o;
    // A reported failure ends the command before any object file is made.
    if (report_ole_status(link_file(path.toStdString(), o), this)) return;
    add_object(std::move(o));
}

void SlateWindow::arrange(bool tile) {
    const std::vector<ObjectWindow*> list = objects();
    if (list.empty()) return;
    const QRect area = contentsRect().adjusted(0, menuBarHeight(), 0, 0);
    if (tile) {
        // Takes the smallest square number of columns that holds all objects, then only the rows
        // needed. Five objects give 3 columns, as 2 times 2 is too few, and (5 + 2) / 3 = 2 rows.
        int cols = 1;
        while (cols * cols < int(list.size())) ++cols;
        const int rows = (int(list.size()) + cols - 1) / cols;
        const int w = area.width() / cols, h = area.height() / rows;
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->setGeometry(area.left() + int(i % cols) * w, area.top() + int(i / cols) * h, w,
                                 h);
    } else {
        const int step = 24;
        const QSize size(std::max(40, area.width() / 2), std::max(30, area.height() / 2));
        // Each object lies 24 pixels further right and down, the third at 48, and is raised in
        // turn so that later ones cover earlier ones. Nothing is written here; the places reach
        // the file with the next save.
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->setGeometry(
                QRect(area.topLeft() + QPoint(int(i) * step, int(i) * step), size));
            list[i]->raise();
        }
    }
}

void SlateWindow::show_tool() {
    SlateTool* tool = SlateTool::instance();
    tool->set_owner(this);
}

void SlateWindow::closeEvent(QCloseEvent* e) {
    // Exit has already saved and handed on the tool, so the close may go through.
    if (closing_) {
        e->accept();
        return;
    }
    // Closing the window is the Exit command: saved first, kept open when that fails.
    e->ignore();
    command(slate_cmd::kExit);
}

void SlateWindow::changeEvent(QEvent* e) {
    // The tool follows whichever slate becomes active.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !closing_)
        SlateTool::instance()->set_owner(this);
    QWidget::changeEvent(e);
}

// Nothing to draw: the white background is filled in by Qt from the palette.
void SlateWindow::paintEvent(QPaintEvent*) {}

// One line for each entry: file name and size, then kind, type and document, or a dash for an
// object without a window.
QStringList SlateWindow::object_texts() const {
    QStringList out;
    for (size_t i = 0; i < block_.entries.size(); ++i) {
        const SlateEntry& e = block_.entries[i];
        const ObjectWindow* w = windows_[i];
        QString line = QString::fromStdString(e.object_file) + " " + QString::number(e.size);
        if (w)
            line += " " + QString::number(int(w->data().kind)) + " " +
                    QString::fromStdString(w->data().mime_type) + " " +
                    QString::fromStdString(w->data().document);
        else
            line += " -";
        out << line;
    }
    return out;
}

int SlateWindow::selected_index() const {
    for (size_t i = 0; i < windows_.size(); ++i)
        if (windows_[i] && windows_[i]->is_selected()) return int(i);
    return -1;
}

QStringList SlateWindow::rectangle_texts() const {
    QStringList out;
    for (size_t i = 0; i < block_.entries.size(); ++i) {
        const ObjectWindow* w = windows_[i];
        // Without a window the stored edges are used, and both cases end in the same form, with
        // right and bottom one past the object.
        QRect r = w ? w->geometry()
                    : QRect(QPoint(block_.entries[i].left, block_.entries[i].top),
                            QPoint(block_.entries[i].right - 1, block_.entries[i].bottom - 1));
        out << QStringLiteral("%1,%2,%3,%4")
                   .arg(r.left())
                   .arg(r.top())
                   .arg(r.right() + 1)
                   .arg(r.bottom() + 1);
    }
    return out;
}

// ---- ObjectWindow ---------------------------------------------------------------------------

ObjectWindow::ObjectWindow(SlateWindow* slate, ObjectData data, int number)
    : QWidget(slate), slate_(slate), data_(std::move(data)) {
    setObjectName(QStringLiteral("Object%1").arg(number));
    setMouseTracking(true);
    // Tells Qt not to clear the background first, which holds because paintEvent fills the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ObjectWindow::~ObjectWindow() = default;

void ObjectWindow::set_selected(bool selected) {
    selected_ = selected;
    update();
}

void ObjectWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The picture shrinks to make room for the 4 pixel frame when selected, or for the thin border
    // when not.
    const int inset = selected_ ? kFrame : 1;
    paint_object(p, rect().adjusted(inset, inset, -inset, -inset), data_);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(Qt::black, Qt::Dense4Pattern));
        const QRect r = rect();
        p.drawRect(QRect(r.left(), r.top(), r.width(), kFrame));
        p.drawRect(QRect(r.left(), r.bottom() - kFrame + 1, r.width(), kFrame));
        p.drawRect(QRect(r.left(), r.top(), kFrame, r.height()));
        p.drawRect(QRect(r.right() - kFrame + 1, r.top(), kFrame, r.height()));
        p.setBrush(Qt::black);
        // The solid 8 by 8 square marks the corner that resizes.
        p.drawRect(
            QRect(r.right() - 2 * kFrame + 1, r.bottom() - 2 * kFrame + 1, 2 * kFrame, 2 * kFrame));
    } else {
        p.setPen(kDarkGrey);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ObjectWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    slate_->select(this);
    press_global_ = e->globalPosition().toPoint();
    press_geometry_ = geometry();
    const QPoint p = e->position().toPoint();
    // The resizing corner reaches 12 pixels in from each edge, a little more than the drawn
    // square. In a window 100 wide it starts at x 88.
    const bool in_corner = p.x() >= width() - 3 * kFrame && p.y() >= height() - 3 * kFrame;
    drag_ = in_corner ? Drag::Resize : Drag::Move;
}

void ObjectWindow::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ == Drag::None) return;
    // Global positions are used because the window moves under the mouse, which would shift local
    // ones.
    const QPoint d = e->globalPosition().toPoint() - press_global_;
    if (drag_ == Drag::Move)
        move(press_geometry_.topLeft() + d);
    else
        resize(std::max(3 * kFrame + 8, press_geometry_.width() + d.x()),
               std::max(3 * kFrame + 8, press_geometry_.height() + d.y()));
}

void ObjectWindow::mouseReleaseEvent(QMouseEvent*) {
    // The extent is worked out once, at the end of a resize; a move does not change it.
    if (drag_ == Drag::Resize) slate_->object_resized(this);
    drag_ = Drag::None;
}

void ObjectWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) run_verb();
}

void ObjectWindow::contextMenuEvent(QContextMenuEvent* e) {
    // No verbs are registered on this desktop: one item, "Edit" and the class's name.
    QMenu menu(this);
    menu.setObjectName("ObjectVerbs");
    const QString text =
        QStringLiteral("Edit %1").arg(QString::fromStdString(readable_class_name(data_.mime_type)));
    QAction* edit = menu.addAction(text);
    edit->setObjectName("0");
    // Dismissing the menu gives null, which is not the item, so nothing runs.
    if (menu.exec(e->globalPos()) == edit) run_verb();
}

void ObjectWindow::run_verb() {
    // The editor can report back after this object was cut or its slate closed, so the callbacks
    // hold a guarded pointer and do nothing once it is null.
    QPointer<ObjectWindow> self(this);
    const int rc = run_object_verb(
        data_,
        [self](std::vector<uint8_t> bytes) {
            if (!self) return;
            // The object changed and was saved by its editor: take it and repaint.
            self->data_.content = std::move(bytes);
            // The type is worked out from the new content before the picture is made from both.
            // The change is held in memory until the slate is saved.
            self->data_.mime_type = mime_type_of_data(self->data_.document, self->data_.content);
            self->data_.picture_png = make_object_picture(self->data_);
            self->update();
        },
        [self](int status) {
            if (self) report_ole_status(status, self->slate_);
        },
        copy_);
    // Reports the outcome of starting the verb; a later status comes through the second callback.
    report_ole_status(rc, slate_);
}

void ObjectWindow::update_link() {
    if (data_.kind != ObjectKind::Linked) {
        // An object that is no longer a link needs no watcher.
        delete target_watch_;
        target_watch_ = nullptr;
        return;
    }
    ObjectData fresh;
    // When the target cannot be read the link keeps the type it had.
    if (link_file(data_.document, fresh) == ole::kOk) data_.mime_type = fresh.mime_type;
    const QString target = QString::fromStdString(data_.document);
    // Option 0 keeps the link up to date by watching its target; with other values the watcher
    // stays but watches nothing.
    if (data_.update_option == 0) {
        if (!target_watch_) {
            target_watch_ = new QFileSystemWatcher(this);
            connect(target_watch_, &QFileSystemWatcher::fileChanged, this, [this] {
                // Checked again on arrival, since the kind or option may have changed after the
                // watch was set.
                if (data_.kind == ObjectKind::Linked && data_.update_option == 0) update_link();
            });
        }
        // Editors save by rename: the path is watched again after each change.
        if (!target_watch_->files().contains(target)) {
            target_watch_->removePaths(target_watch_->files());
            target_watch_->addPath(target);
        }
    } else if (target_watch_) {
        target_watch_->removePaths(target_watch_->files());
    }
    update();
}

}  // namespace varnola
