/*
 * Lists Users and Resources and keeps the rows' selection in step with the selected list in
 * ViewState. fill() reads the entries and reselects rows from that state, while a user's click
 * runs the other way through selection_changed(), which writes the state and tells the container.
 * Row i must stay entry i, since the handlers find ids by row number. Selection and current row
 * are separate: the first says what the views list, the second is what Edit and Delete act on.
 */
#include "views/lists/resource_list_wnd.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "controls/look.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "views/lists/resource_dialog.h"
#include "views/view_messages.h"

namespace varnola {
namespace {

constexpr int kTooManySelected = 618;  // "Maximum %d resources can be selected ..."
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 22;

// Rows: the name from 12 pixels in, on the "Popup List - Background" colour or the
// highlight, and a light grey line along each row's bottom.
class ResourceRowDelegate : public QStyledItemDelegate {
  public:
    // Holds a reference to the state, so the background colour is looked up at each paint and a
    // changed look needs no new delegate.
    ResourceRowDelegate(const ViewState& state, QObject* parent)
        : QStyledItemDelegate(parent), state_(state) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        const QRect r = option.rect;
        const bool highlighted = option.state & QStyle::State_Selected;
        p->fillRect(r, highlighted ? option.palette.color(QPalette::Highlight)
                                   : state_.look.popup_list_background);
        p->setPen(highlighted ? Qt::white : Qt::black);
        p->drawText(r.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
        p->setPen(kLightGrey);
        p->drawLine(0, r.bottom(), r.right(), r.bottom());
        p->restore();
    }

  private:
    const ViewState& state_;
};

}  // namespace

ResourceListWnd::ResourceListWnd(ViewState& state, QWidget* container, QWidget* owner)
    : QWidget(owner, Qt::Window), state_(state), container_(container) {
    setObjectName("ResourceList");
    // Closing destroys the window, so it must be created with new and not used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(box_title("Resources")));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);
    // Activities are not dropped here: a drop on this window gives no day.
    setAcceptDrops(false);
    resize(kWidth, kHeight);

    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kList));
    // In this mode a click toggles its row and leaves the others as they are.
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setItemDelegate(new ResourceRowDelegate(state_, list_));
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    list_->setFont(font);
    connect(list_, &QListWidget::itemSelectionChanged, this, &ResourceListWnd::selection_changed);
    connect(list_, &QListWidget::currentRowChanged, this, [this] { update_buttons(); });

    auto button = [this, &font](int id, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setFont(font);
        b->resize(kButtonWidth, kButtonHeight);
        return b;
    };
    close_ = button(kClose, "Close");
    edit_ = button(kEdit, "Edit");
    delete_ = button(kDelete, "Delete");
    new_ = button(kNew, "New...");
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(new_, &QPushButton::clicked, this, &ResourceListWnd::add_new);
    connect(edit_, &QPushButton::clicked, this, &ResourceListWnd::edit_focused);
    connect(delete_, &QPushButton::clicked, this, &ResourceListWnd::delete_focused);
    lay_out();
    update_buttons();
}

ResourceListWnd::~ResourceListWnd() {
    // The list is emptied after this window's members are gone: that is no selection change,
    // and the selected Resources list outlives the window.
    list_->blockSignals(true);
}

// Starts 180 pixels left of the owner's right edge and 40 below its top. With an owner right edge
// of 1000 and a screen area 1024 wide from 0, x is 820; 820 + 325 passes 1024, so x becomes 699.
// QRect::right() is the last pixel inside, hence the + 1. The left limit is applied last and wins
// on a screen narrower than the window.
void ResourceListWnd::place_by(const QRect& owner_frame) {
    int x = owner_frame.right() - 180;
    int y = owner_frame.top() + 40;
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (x + kWidth > area.right() + 1) x = area.right() + 1 - kWidth;
        if (y + kHeight > area.bottom() + 1) y = std::max(area.top(), area.bottom() + 1 - kHeight);
        x = std::max(area.left(), x);
    }
    move(x, y);
}

// Dereferences the store, so callers check state_.store first.
CalendarDb ResourceListWnd::db() const { return CalendarDb{*state_.store, state_.calendar_dir}; }

// The type masks sit in the high word, as in the message: 0x43000000 is passed on as 0x4300.
// Without a store or calendar the list is left empty and 0 is returned.
int ResourceListWnd::fill(uint32_t masks) {
    entries_.clear();
    if (state_.store && !state_.calendar_dir.empty())
        entries_ = list_resources(db(), uint16_t(masks >> 16), 0, state_.user);
    // The rows are put back as the selected list says: no selection change is reported.
    const QSignalBlocker block(list_);
    list_->setUpdatesEnabled(false);
    list_->clear();
    for (const ResourceListEntry& e : entries_) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.name), list_);
        const auto& ids = state_.selected_resources;
        item->setSelected(std::find(ids.begin(), ids.end(), e.id) != ids.end());
    }
    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
    setWindowTitle(QString::fromStdString(box_title("Resources")));
    // Needed here because the blocked signals include currentRowChanged, which otherwise refreshes
    // the buttons.
    update_buttons();
    return int(entries_.size());
}

QStringList ResourceListWnd::rows() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
    return out;
}

// Rebuilds the selected ids and names from the rows, top to bottom, and hands them over together.
// Past the limit it is the lowest selected rows that are dropped, which need not include the one
// clicked last.
void ResourceListWnd::selection_changed() {
    std::vector<uint32_t> ids;
    std::vector<std::string> names;
    std::vector<int> ignored;
    for (int row = 0; row < list_->count() && row < int(entries_.size()); ++row) {
        if (!list_->item(row)->isSelected()) continue;
        if (ids.size() == kMaxSelectedResources) {
            ignored.push_back(row);
            continue;
        }
        ids.push_back(entries_[size_t(row)].id);
        names.push_back(entries_[size_t(row)].name);
    }
    state_.select_resources(std::move(ids), std::move(names));
    if (!ignored.empty()) {
        // The rows not taken do not stay selected, so what is shown is what the views list.
        {
            // Without the blocker each row deselected here would call this method again.
            const QSignalBlocker block(list_);
            for (int row : ignored) list_->item(row)->setSelected(false);
        }
        const std::string text = QString::fromStdString(load_string(kTooManySelected))
                                     .replace("%d", QString::number(kMaxSelectedResources))
                                     .toStdString();
        message_box(this, text, "Error", mb::kOk | mb::kIconExclamation);
    }
    if (container_) send_message(container_, msg::kReloadUnlessCtrl);
}

// Depends on the current row, not on the selection; with no current row, -1, both buttons are
// disabled.
void ResourceListWnd::update_buttons() {
    const int row = list_->currentRow();
    // Users are neither renamed nor deleted here: only a Resource's row offers Edit, Delete.
    const bool resource =
        row >= 0 && row < int(entries_.size()) && is_resource_id(entries_[size_t(row)].id);
    edit_->setEnabled(resource);
    delete_->setEnabled(resource);
}

// Lets the owner of the window run dialogs its own way, with the help context; otherwise a plain
// exec().
int ResourceListWnd::run(QDialog& d, int help) { return run_modal ? run_modal(d, help) : d.exec(); }

void ResourceListWnd::add_new() {
    if (!state_.store) return;
    ResourceDialog dialog("", this);
    dialog.show_help = show_help;
    if (run(dialog, ResourceDialog::kHelpContext) != QDialog::Accepted) return;
    // Any result but Done ends here, so the container hears only of Resources really added.
    if (add_resource(db(), dialog.name(), state_.user) != ResourceResult::Done) return;
    if (container_) send_message(container_, msg::kResourcesChanged);
}

void ResourceListWnd::edit_focused() {
    const int row = list_->currentRow();
    if (!state_.store || row < 0 || row >= int(entries_.size())) return;
    const uint32_t id = entries_[size_t(row)].id;
    if (!is_resource_id(id)) return;
    // Taken before the refill, which loses the scroll position and the current row.
    const int top = list_->verticalScrollBar()->value();
    ResourceRecord rec;
    // The dialog starts from the stored record rather than the row's text; if it cannot be read,
    // no dialog opens.
    if (!read_resource(db(), id, rec)) return;
    ResourceDialog dialog(rec.description, this);
    dialog.show_help = show_help;
    if (run(dialog, ResourceDialog::kHelpContext) != QDialog::Accepted) return;
    const std::string name = dialog.name();
    if (change_resource_by_id(db(), id, name) != ResourceResult::Done) return;
    // The selected list shows the new name too.
    for (size_t i = 0; i < state_.selected_resources.size(); ++i)
        if (state_.selected_resources[i] == id && i < state_.selected_names.size())
            state_.selected_names[i] = short_name(name);
    // With no container to tell of the change, the list refills itself.
    if (container_)
        send_message(container_, msg::kResourcesChanged);
    else
        fill();
    // NoUpdate moves the current row without touching the selection, so no selection change is
    // reported. The move does refresh Edit and Delete.
    list_->setCurrentRow(row, QItemSelectionModel::NoUpdate);
    list_->verticalScrollBar()->setValue(top);
    if (container_) post_message(container_, msg::kReloadAll);
}

void ResourceListWnd::delete_focused() {
    const int row = list_->currentRow();
    if (!state_.store || row < 0 || row >= int(entries_.size())) return;
    const uint32_t id = entries_[size_t(row)].id;
    if (!is_resource_id(id)) return;
    const int top = list_->verticalScrollBar()->value();
    if (delete_resource_by_id(db(), id) != ResourceResult::Done) return;
    // No row is left to deselect a deleted Resource: it leaves the selected list now.
    const bool was_selected = state_.deselect_resource(id);
    fill();
    if (container_) send_message(container_, msg::kResourcesChanged);
    // The row that moved up becomes current, or the new last one: deleting row 4 of 5 leaves 4
    // rows and gives min(4, 3) = 3. An emptied list gives -1, no current row.
    list_->setCurrentRow(std::min(row, list_->count() - 1), QItemSelectionModel::NoUpdate);
    list_->verticalScrollBar()->setValue(top);
    // A deleted Resource that was not selected does not call for this reload.
    if (was_selected && container_) post_message(container_, msg::kReloadAll);
}

// Answers the list messages with a result and returns true to mark them handled; other events and
// unknown messages go to QWidget. A refill uses the default masks, whatever an earlier fill asked
// for.
bool ResourceListWnd::event(QEvent* e) {
    MessageEvent* m = as_message(e);
    if (!m) return QWidget::event(e);
    switch (m->message()) {
        case list_msg::kFillResources:
            m->set_result(fill(uint32_t(m->w())));
            return true;
        case list_msg::kRefillResources:
            m->set_result(fill());
            return true;
        case list_msg::kGetKind:
            m->set_result(kKind);
            return true;
        default:
            return QWidget::event(e);
    }
}

// The list takes the height above a strip of kRoomBelow. At the initial 270 it gets 201, y0 is
// 206, and the button rows start at 208 and 235; the lower one ends at 257. The x positions are
// fixed, so widening the window widens just the list. Heights under 69 give a list of height 0
// rather than a negative one.
void ResourceListWnd::lay_out() {
    const int h = std::max(0, height() - kRoomBelow);
    list_->setGeometry(0, 0, width(), h);
    const int y0 = h + 5;
    close_->move(145, y0 + 2);
    edit_->move(210, y0 + 2);
    delete_->move(145, y0 + 29);
    new_->move(210, y0 + 29);
}

void ResourceListWnd::resizeEvent(QResizeEvent*) {
    lay_out();
    // The separator moves with the list's bottom edge, so the whole window is repainted.
    update();
}

// Draws a dark line over a white one directly under the list, which looks like a groove. It takes
// its place from the list's geometry and so follows lay_out().
void ResourceListWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int y = list_->geometry().bottom() + 1;
    p.setPen(kDarkGrey);
    p.drawLine(0, y, width(), y);
    p.setPen(Qt::white);
    p.drawLine(0, y + 1, width(), y + 1);
}

}  // namespace varnola
