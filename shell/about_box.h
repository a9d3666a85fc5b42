#pragma once
// Dialog 2023, the about box: the program's version, its authors in a scrolling banner and a
// summary of the current calendar (Users, Resources, stored Activity records).

#include <QDialog>
#include <functional>

namespace varnola {

class BannerWnd;

// The calendar's counts, taken once when the box opens; -1 where a count could not be taken.
struct CalendarCounts {
    int users = -1;
    int resources = -1;
    int activities = -1;  // records of the Activity data file
};
// Counts the current calendar; the start-up connects it to the record store.
using CountCalendar = std::function<CalendarCounts()>;

enum class AboutControl : int {
    Ok = 1,
    Banner = 206,
    Users = 894,
    Resources = 895,
    Activities = 896,
    Icon = 897,
};

class AboutBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kNumber = 2023;
    AboutBox(const CalendarCounts& counts, QWidget* parent);

    BannerWnd* banner() const { return banner_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    BannerWnd* banner_;
    QWidget* values_[3] = {};
};

// The authors' line as the banner runs it.
QString about_banner_text();

}  // namespace varnola
