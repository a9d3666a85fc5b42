#pragma once
// The list box of an Activity list (control 800): owner-drawn fixed rows, one per listed
// record, under a column header (TabSetWnd) whose five positions live in the user's config
// record. The Day view and the day list window each own one; the box keeps its request and
// its records, and which record every row shows.

#include <QListWidget>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "controls/tab_set_wnd.h"
#include "views/activity_list.h"
#include "views/date_drop.h"

namespace varnola {

class TabSetWnd;

// What a list's buttons run for the record of the selected row; each answers 1 when it
// changed the store. Unset: nothing happens.
struct ListActionHooks {
    std::function<int(const TaskRecord&)> edit;
    std::function<int(const TaskRecord&)> done;
    std::function<int(const TaskRecord&)> remove;
};

class ActivityListBox : public QListWidget {
    Q_OBJECT
    // Every row as drawn: the five column texts joined by tabs.
    Q_PROPERTY(QStringList rows READ row_lines)
    Q_PROPERTY(QStringList visibleTexts READ row_lines)

  public:
    static constexpr int kId = 800;

    // `columns` names the positions this list keeps in the config record (Day view: bytes
    // 46 to 55, day list window: 36 to 45). REQUIRES: state outlives the box.
    ActivityListBox(ViewState& state, ColumnPositions UserConfigRecord::*columns,
                    QWidget* parent = nullptr);

    // The header whose dividers set the columns: five positions, first minimum 0, the
    // stored positions; its notifications store, reset and redraw.
    void attach_header(TabSetWnd* header);
    TabSetWnd* header() const { return header_; }

    // Loads the request afresh (string 2049 once when the list is full) and fills the rows.
    // With marks, the grid's month marks come from the same pass.
    void load(const ListRequest& request, MarksRequest* marks = nullptr);
    // Rebuilds the rows from the loaded records and selects the first.
    void fill_rows();

    const ListRequest& request() const { return request_; }
    const ListLoad& loaded() const { return load_; }
    int row_count() const { return int(rows_.size()); }
    // The record the current row shows, or none.
    const TaskRecord* current_record() const;
    RowActions current_actions() const;
    // The answer to a drop on the list (kind 0): the start date of the record in the row
    // under the point, or the request's first date when no record is there.
    DateDropBlock drop_block(QPoint point) const;

    QStringList row_lines() const;
    ColumnPositions& columns() { return state_.config.*columns_; }
    const ColumnPositions& columns() const { return state_.config.*columns_; }
    RowLook row_look() const;
    // Takes the list background from the live look again (after a colour change).
    void apply_look();

  signals:
    // A double click or Return on a row.
    void row_activated();

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    void header_notified(int code);

    ViewState& state_;
    ColumnPositions UserConfigRecord::*columns_;
    QPointer<TabSetWnd> header_;
    ListRequest request_;
    ListLoad load_;
    std::vector<int> rows_;
};

}  // namespace varnola
