#pragma once
// "OlePanelWnd": an Activity's work slate, a window in which the user collects embedded and
// linked objects. The slate and its objects are files in the calendar's OBJ folder; the
// window keeps the slate block in memory and writes it (objects first) on every change that
// adds or removes an object and when it closes (1554). One window per slate file.

#include <QFileSystemWatcher>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole_object.h"
#include "store/slate_file.h"

namespace varnola {

class ObjectWindow;

// Slate commands (sent by the tool window and the menu).
namespace slate_cmd {
constexpr int kInsert = 901;
constexpr int kCut = 902;
constexpr int kCopy = 903;
constexpr int kLink = 904;
constexpr int kPaste = 905;
constexpr int kToolMenu = 906;
constexpr int kCascade = 907;
constexpr int kTile = 908;
constexpr int kLinks = 911;
constexpr int kExit = 1554;
}  // namespace slate_cmd

// Message 1027 to the tool window: its owner becomes the slate given as payload (none: the
// tool's parent).
inline constexpr int kSetToolOwner = 1027;

class SlateWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString file READ file_text)
    Q_PROPERTY(QStringList objects READ object_texts)
    Q_PROPERTY(int selected READ selected_index)
    Q_PROPERTY(QStringList rectangles READ rectangle_texts)

  public:
    ~SlateWindow() override;

    // Opens the slate file `name` of the calendar (or raises its window when it is open).
    // title: the Activity's visible description ("" shows "Object Work Slate"). Null after
    // its message when the slate cannot be read.
    // A modal dialog that opens a slate stays usable beside it: the slate is that dialog's
    // own window until the dialog closes, then a window of its own.
    static SlateWindow* open(const std::string& calendar_dir, const std::string& name,
                             const std::string& title, QWidget* opener = nullptr);
    // The open slate windows, in opening order.
    static std::vector<SlateWindow*> open_windows();
    // Program end: every open slate saved as 1554 does, then closed.
    static void save_and_close_all();
    // Where the tool window's status help goes (the main window's status line); 0 clears it.
    static void set_status_help(std::function<void(int number)> show);
    static void status_help(int number);

    // Runs a slate command; false when it did nothing (a beep was given where due).
    bool command(int id);
    // Writes every object file and the slate; false after its message.
    bool save();

    const std::string& slate_name() const { return name_; }
    const std::string& calendar_dir() const { return calendar_dir_; }
    const SlateBlock& block() const { return block_; }
    std::vector<ObjectWindow*> objects() const;
    ObjectWindow* selected() const;
    void select(ObjectWindow* w);
    // Adds an object as a new entry, selected, half the slate's size in its middle.
    bool add_object(ObjectData data);
    // The object's window was resized by the user: a non-linked object learns its size.
    void object_resized(ObjectWindow* w);

    QString file_text() const { return QString::fromStdString(name_); }
    QStringList object_texts() const;
    int selected_index() const;
    QStringList rectangle_texts() const;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    SlateWindow(std::string calendar_dir, std::string name, const std::string& title,
                QWidget* opener);
    void load_objects();
    ObjectWindow* make_window(ObjectData data, const QRect& r);
    void cut_or_copy(bool cut);
    void paste();
    void link();
    void arrange(bool tile);
    void show_tool();
    int menuBarHeight() const;

    std::string calendar_dir_;
    std::string name_;
    SlateBlock block_;
    // Parallel to block_.entries: the window of each entry, null for an object left out (its
    // file could not be read); such an entry is kept with size 0.
    std::vector<QPointer<ObjectWindow>> windows_;
    std::vector<std::string> removed_files_;  // object files of cut objects, gone at next save
    int next_object_ = 0;
    bool closing_ = false;
};

// One object on a slate: paints its picture, is selected and dragged with the left button,
// resized by its frame, opened by a double click, and offers its verb on the right button.
class ObjectWindow : public QWidget {
    Q_OBJECT
  public:
    ObjectWindow(SlateWindow* slate, ObjectData data, int number);
    ~ObjectWindow() override;
    ObjectData& data() { return data_; }
    const ObjectData& data() const { return data_; }
    void set_selected(bool selected);
    bool is_selected() const { return selected_; }
    // Runs verb 0 (open); its failure is shown.
    void run_verb();
    // A link's picture and type are read again from its target; an Automatic link keeps
    // following its target from then on, a Manual one only on Update Now.
    void update_link();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

  private:
    enum class Drag { None, Move, Resize };
    SlateWindow* slate_;
    ObjectData data_;
    bool selected_ = false;
    Drag drag_ = Drag::None;
    QPoint press_global_;
    QRect press_geometry_;
    std::unique_ptr<WorkingCopy> copy_;
    QFileSystemWatcher* target_watch_ = nullptr;
};

}  // namespace varnola
