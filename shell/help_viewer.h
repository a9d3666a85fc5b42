#pragma once
// Our help viewer: a window showing the HTML help pages built into the program, one page per
// help context number. It is a top-level window of its own, kept above the window that asked
// for help; asked from a modal dialog it stays usable while that dialog is open.

#include <QPointer>
#include <QWidget>

class QTextBrowser;

namespace varnola {

class HelpViewer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int context READ context)
    Q_PROPERTY(QStringList visibleTexts READ visible_texts)
    Q_PROPERTY(bool blocked READ blocked)
    Q_PROPERTY(QString above READ above)

  public:
    HelpViewer();

    // Shows the page of a context number, or a line saying there is none, and raises the
    // window above the modal dialog open, else above the active window, else `fallback`.
    void show_context(int context, QWidget* fallback = nullptr);
    int context() const { return context_; }
    QStringList visible_texts() const;
    // True while a modal dialog keeps input from the window.
    bool blocked() const { return blocked_; }
    // The object name of the window the viewer is kept above, empty for none.
    QString above() const;

    // True when the program carries a page for the context.
    static bool has_page(int context);

  protected:
    bool event(QEvent* e) override;

  private:
    QTextBrowser* browser_;
    int context_ = 0;
    bool blocked_ = false;
    QPointer<QWidget> over_;
};

}  // namespace varnola
