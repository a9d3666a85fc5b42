#pragma once
// The Resource List ("TopListWnd" of kind 2): every User and Resource of the calendar whose
// owner is the user or nobody; the rows selected here are the selected Resources list of the
// program-wide state. New..., Edit and Delete add, rename and delete Resources.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "store/resources.h"
#include "views/calendar_state.h"

class QListWidget;
class QPushButton;
class QDialog;

namespace varnola {

namespace list_msg {
constexpr int kFillResources = 1025;  // w: the type masks in the high word; result: rows
constexpr int kFillToDos = 1027;
constexpr int kGetKind = 1028;
constexpr int kRefillResources = 1029;
}  // namespace list_msg

class ResourceListWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(int kind READ kind)
    Q_PROPERTY(QStringList rows READ rows)

  public:
    static constexpr int kKind = 2;
    static constexpr int kList = 100;
    static constexpr int kClose = 2;
    static constexpr int kEdit = 15;
    static constexpr int kDelete = 16;
    static constexpr int kNew = 14;
    static constexpr uint32_t kMasks = 0x43000000;  // Users and both kinds of Resources
    static constexpr int kWidth = 325;
    static constexpr int kHeight = 270;
    static constexpr int kRoomBelow = 69;

    // REQUIRES: state and container outlive the window. The window is a top-level popup
    // owned by owner (it closes with it).
    ResourceListWnd(ViewState& state, QWidget* container, QWidget* owner);
    ~ResourceListWnd() override;

    // Fills the rows (message 1025 with kMasks): returns the number of rows.
    int fill(uint32_t masks = kMasks);
    // Places the window by the owner's right edge, kept on the screen.
    void place_by(const QRect& owner_frame);

    QString window_class() const { return QStringLiteral("TopListWnd"); }
    int kind() const { return kKind; }
    // Each row's name, in row order.
    QStringList rows() const;
    QListWidget* list() const { return list_; }

    // Runs a modal dialog with its help context (unset: exec()).
    std::function<int(QDialog&, int help_context)> run_modal;
    std::function<void(int context)> show_help;

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

  private:
    void lay_out();
    void selection_changed();
    void update_buttons();
    void add_new();
    void edit_focused();
    void delete_focused();
    int run(QDialog& d, int help);
    CalendarDb db() const;

    ViewState& state_;
    QPointer<QWidget> container_;
    QListWidget* list_;
    QPushButton* close_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* new_;
    std::vector<ResourceListEntry> entries_;  // row i is entry i
};

}  // namespace varnola
