#pragma once
// The status line ("StatusWnd"): 22 pixels along the bottom of the main window with three
// sunken panes measured from the right edge W: message 0..W-116, filter W-116..W-72,
// clock W-72..W.

#include <QWidget>
#include <functional>

namespace varnola {

class StatusLine : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList visibleTexts READ visible_texts)
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(QString filter READ filter_text)
    Q_PROPERTY(bool filterEnabled READ filter_enabled)
    Q_PROPERTY(QString clock READ clock_text)

  public:
    static constexpr int kHeight = 22;

    explicit StatusLine(QWidget* parent = nullptr);

    void set_message(const QString& text);
    QString message() const { return message_; }
    void set_filter_bits(int bits);
    // The filter pane shows grey text until the view container enables it.
    void set_filter_enabled(bool enabled);
    bool filter_enabled() const { return filter_enabled_; }
    void set_clock_text(const QString& text);
    QString clock_text() const { return clock_; }
    QString filter_text() const;
    QStringList visible_texts() const;

    QRect message_pane() const;
    QRect filter_pane() const;
    QRect clock_pane() const;

    // Commands from the filter pane's menu go to the dispatcher.
    std::function<void(int)> on_command;
    // Status help for the filter pane.
    std::function<void(int)> on_hover_help;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    QString message_;
    QString clock_;
    int filter_bits_;
    bool filter_enabled_ = false;
};

}  // namespace varnola
