#pragma once
// The Chart view (view 6 of the view container): a row per selected Resource with its busy
// bars, a Free Time row, a time scale above and the names to the left. Its five children are
// made when the view is entered and go with it: the names 900, the scale 901 and the chart
// area 902 (class "DrawWnd"), the "Snap" box 909 and the rows' scroll bar 910.

#include <QCheckBox>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "sched/chart_busy.h"
#include "views/calendar_state.h"
#include "views/chart/chart_model.h"
#include "views/chart/chart_paint.h"
#include "views/date_drop.h"

namespace varnola {

class ChartView;

// One of the three drawing windows; 902 also answers the hit test and carries the driver's
// state keys.
class ChartDrawWnd : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)
    Q_PROPERTY(QString chartStart READ chart_start_text)
    Q_PROPERTY(QString chartEnd READ chart_end_text)
    Q_PROPERTY(int step READ step)
    Q_PROPERTY(int columns READ columns)
    Q_PROPERTY(int granularity READ granularity)
    Q_PROPERTY(bool snap READ snap)
    Q_PROPERTY(QStringList rows READ rows)
    Q_PROPERTY(QStringList busy READ busy)
    Q_PROPERTY(QStringList visibleTexts READ visible_texts)
    Q_PROPERTY(int rowHeight READ row_height)
    Q_PROPERTY(int columnWidth READ column_width)

  public:
    ChartDrawWnd(int id, ChartView* owner, QWidget* parent);
    QString window_class() const { return QStringLiteral("DrawWnd"); }
    QString chart_start_text() const;
    QString chart_end_text() const;
    int step() const;
    int columns() const;
    int granularity() const;
    bool snap() const;
    QStringList rows() const;
    QStringList busy() const;
    QStringList visible_texts() const;
    int row_height() const;
    int column_width() const;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    QStringList draw(QPainter& p) const;
    int id_;
    ChartView* owner_;
};

class ChartView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString windowClass READ window_class)

  public:
    static constexpr int kNamesId = 900, kScaleId = 901, kAreaId = 902, kSnapId = 909,
                         kScrollId = 910;

    // REQUIRES: state and container (which answers 1051 and receives 1052, 1056 and 1039)
    // outlive the view.
    ChartView(ViewState& state, QObject* container, QWidget* parent);
    QString window_class() const { return QStringLiteral("ChartView"); }

    const ChartModel& model() const { return model_; }
    const ChartMaps& maps() const { return maps_; }
    const std::vector<uint32_t>& ids() const { return ids_; }
    const std::vector<QString>& names() const { return names_; }
    int first_row() const { return first_row_; }
    int row_height() const { return row_height_; }
    int column_width() const { return column_width_; }
    int loads() const { return loads_; }
    ChartPicture picture() const;

    // 1588..1591, 1520, 1521, 1552; false for what the chart does not do here.
    bool command(int number);
    void go_to(CalDate day);
    // Message 1045: the rows again from the selected Resources list, then the maps.
    void reload();
    // A chart font changed: row height and column width follow, then a repaint.
    void fonts_changed();
    void repaint_all();
    // The moment under a point of the chart area or the time scale.
    int64_t minute_at(int x) const;
    DateDropBlock hit_test(QPoint p) const;
    // Sets the current date and the selection from a release, as on a month grid.
    void release_at(int x, bool right);
    void open_day_list_at(int x);
    void press_at(QPoint local, QPoint global, QWidget* from);

    // The right-click menu of the names panel: the repeating Schedules of the row's Resource
    // with an occurrence in the visible span. Choosing one asks for its report.
    void open_name_menu(QPoint local, QPoint global);

    std::function<void(bool can_in, bool can_out, bool offered)> on_zoom_state;
    // The pointer entered a child: 909 over the Snap box, 301 over the others; 0 when it left.
    std::function<void(int number)> on_hover_help;
    // A series was chosen in the name menu: its serial and the charted rows' Resources.
    std::function<void(uint32_t serial, const std::vector<uint32_t>& rows)> on_series_report;

  protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void read_rows();
    void load_maps();
    void lay_out();
    void measure();
    int columns_fit() const;
    void set_first_row(int row);
    int visible_resource_rows() const;
    void snap_toggled(bool on);
    void zoom_state_changed();

    ViewState& state_;
    QObject* container_;
    ChartModel model_;
    ChartMaps maps_;
    std::vector<uint32_t> ids_;
    std::vector<QString> names_;
    int first_row_ = 0;
    int row_height_ = 20, scale_height_ = 30, column_width_ = 1;
    int loads_ = 0;
    ChartDrawWnd* names_wnd_;
    ChartDrawWnd* scale_wnd_;
    ChartDrawWnd* area_wnd_;
    QCheckBox* snap_box_;
    QScrollBar* scroll_;
    bool scroll_needed_ = false;
};

// A Resource row's name: the record's description cut to at most 96 bytes on a character
// boundary; the id (hexadecimal) for a listed Resource without a record.
QString chart_row_name(const std::string& description, bool found, uint32_t id);

}  // namespace varnola
