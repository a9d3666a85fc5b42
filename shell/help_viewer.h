#pragma once
// Our help viewer: a window showing the HTML help pages built into the program, one page per
// help context number.

#include <QWidget>

class QTextBrowser;

namespace varnola {

class HelpViewer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int context READ context)
    Q_PROPERTY(QStringList visibleTexts READ visible_texts)

  public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the page of a context number, or a line saying there is none, and raises the window.
    void show_context(int context);
    int context() const { return context_; }
    QStringList visible_texts() const;

    // True when the program carries a page for the context.
    static bool has_page(int context);

  private:
    QTextBrowser* browser_;
    int context_ = 0;
};

}  // namespace varnola
