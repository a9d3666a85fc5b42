/*
 * Runs the slate's two dialogs: one picks a type and returns a new embedded object, the other
 * edits the slate's links. New objects come from the user's template files plus a built-in empty
 * text document. The links dialog works directly on the data of the live ObjectWindows and keeps
 * copies of the old data, so its Cancel button undoes changes already made rather than dropping
 * pending ones. When it closes, the slate is saved as it then stands.
 */
#include "ole/slate_dialogs.h"

#include <sys/stat.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "controls/look.h"
#include "ole/ole_client.h"
#include "ole/slate_window.h"
#include "platform/string_table.h"

namespace varnola {
namespace {

// Finds the templates folder: the environment variable first, then the desktop's user-dirs.dirs,
// then Templates in the home directory. With a home of /home/u, a line
// XDG_TEMPLATES_DIR="$HOME/Forms" gives /home/u/Forms.
QString templates_dir() {
    const QString env = qEnvironmentVariable("XDG_TEMPLATES_DIR");
    if (!env.isEmpty()) return env;
    const QString home = QDir::homePath();
    QFile dirs(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
               "/user-dirs.dirs");
    if (dirs.open(QIODevice::ReadOnly)) {
        // Anchored at both ends, so a line commented out with # does not match; the first match
        // wins.
        static const QRegularExpression line(QStringLiteral("^XDG_TEMPLATES_DIR=\"(.*)\"$"));
        for (const QByteArray& raw : dirs.readAll().split('\n')) {
            const auto m = line.match(QString::fromUtf8(raw).trimmed());
            if (m.hasMatch()) return QString(m.captured(1)).replace("$HOME", home);
        }
    }
    return home + "/Templates";
}

// The number becomes the object name, by which the button can be looked up among the dialog's
// children.
QPushButton* button(QWidget* parent, int number, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(number));
    return b;
}

}  // namespace

// Lists the choices in file-name order. lstat does not follow links, so a symbolic link among the
// templates is passed over as well, and so are files of an executable type.
std::vector<NewObjectType> new_object_types() {
    std::vector<NewObjectType> out;
    const QDir dir(templates_dir());
    std::map<std::string, int> seen;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat st;
        // A FIFO or device among the templates is never opened.
        if (::lstat(f.absoluteFilePath().toLocal8Bit().constData(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const std::string path = f.absoluteFilePath().toStdString();
        if (is_executable_type(path)) continue;
        std::string name = readable_class_name(mime_type_of_file(path));
        // Only a repeated type name gets the file name added. Two templates a.odt and b.odt of one
        // type show as the bare name and the name with "(b.odt)". The count is kept under the bare
        // name, so a third is marked too.
        if (seen[name]++) name += " (" + f.fileName().toStdString() + ")";
        out.push_back({name, path});
    }
    // An empty path marks the built-in text document. As it is added whatever the folder holds,
    // the list is never empty and row 0 can be selected.
    out.push_back({readable_class_name("text/plain"), std::string()});
    return out;
}

// Returns none both when the user cancels and when the template cannot be embedded; in the second
// case the message box has already been shown, so the caller need not report it.
std::optional<ObjectData> run_insert_object_dialog(QWidget* parent) {
    QDialog d(parent);
    d.setObjectName("2014");
    d.setWindowTitle(QStringLiteral("Insert New Object"));
    auto* label = new QLabel(QStringLiteral("Object &Type:"), &d);
    auto* list = new QListWidget(&d);
    list->setObjectName("521");
    label->setBuddy(list);
    const std::vector<NewObjectType> types = new_object_types();
    // Rows are added in the order of types and stay so, which lets the current row serve as the
    // index below.
    for (const NewObjectType& t : types) list->addItem(QString::fromStdString(t.type_name));
    list->setCurrentRow(0);
    auto* ok = button(&d, 1, QStringLiteral("OK"));
    auto* cancel = button(&d, 2, QStringLiteral("Cancel"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(list);
    auto* top = new QHBoxLayout(&d);
    top->addLayout(left);
    top->addLayout(buttons);
    apply_program_look(&d);
    if (d.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    const NewObjectType& t = types[size_t(list->currentRow())];
    if (t.template_path.empty()) return embed_bytes("New Text Document.txt", {});
    ObjectData o;
    if (report_ole_status(embed_file(t.template_path, o), parent)) return std::nullopt;
    return o;
}

// Gives type, file name, item and update mode, joined by " - ". Only the last part of the path is
// shown; an empty item leaves its place blank between two separators.
std::string link_line(const ObjectData& link) {
    std::string file = link.document;
    const size_t cut = file.find_last_of('/');
    if (cut != std::string::npos) file = file.substr(cut + 1);
    // Option 0 is automatic and 2 is manual, as the dialog's radio buttons set them; other values
    // take text 204.
    const int option_text = link.update_option == 0 ? 202 : link.update_option == 2 ? 203 : 204;
    return readable_class_name(link.mime_type) + " - " + file + " - " + link.item + " - " +
           load_string(option_text);
}

namespace {

// Edits links in place. Each change first saves the object's old data, then writes the new data
// and refreshes the window, so the slate shows it at once. The ObjectWindow pointers are borrowed
// from the slate, which must keep those windows alive while the dialog is open.
class LinksDialog : public QDialog {
  public:
    explicit LinksDialog(SlateWindow* slate) : QDialog(slate), slate_(slate) {
        setObjectName("2012");
        setWindowTitle(QStringLiteral("Links"));
        auto* label = new QLabel(QStringLiteral("&Links:"), this);
        list_ = new QListWidget(this);
        list_->setObjectName("512");
        list_->setSelectionMode(QAbstractItemView::MultiSelection);
        label->setBuddy(list_);
        for (ObjectWindow* w : slate->objects())
            if (w->data().kind == ObjectKind::Linked) links_.push_back(w);
        automatic_ = new QRadioButton(QStringLiteral("&Automatic"), this);
        automatic_->setObjectName("513");
        manual_ = new QRadioButton(QStringLiteral("&Manual"), this);
        manual_->setObjectName("514");
        // Automatic exclusion would not let the checked button be cleared by code, but a mixed
        // selection must show both off. follow_selection keeps the pair consistent instead.
        automatic_->setAutoExclusive(false);
        manual_->setAutoExclusive(false);
        update_now_ = button(this, 517, QStringLiteral("&Update Now"));
        edit_ = button(this, 515, QStringLiteral("&Edit"));
        activate_ = button(this, 520, QStringLiteral("&Activate"));
        cancel_link_ = button(this, 516, QStringLiteral("Cancel &Link"));
        change_ = button(this, 518, QStringLiteral("C&hange Link..."));
        auto* ok = button(this, 1, QStringLiteral("OK"));
        auto* cancel = button(this, 2, QStringLiteral("Cancel"));
        ok->setDefault(true);

        connect(list_, &QListWidget::itemSelectionChanged, this, [this] { follow_selection(); });
        // clicked, unlike toggled, is not sent by setChecked, so follow_selection can set the
        // buttons without writing an option back to the links.
        connect(automatic_, &QRadioButton::clicked, this, [this] { set_option(0); });
        connect(manual_, &QRadioButton::clicked, this, [this] { set_option(2); });
        connect(update_now_, &QPushButton::clicked, this, [this] {
            for (ObjectWindow* w : chosen()) w->update_link();
            fill();
        });
        connect(cancel_link_, &QPushButton::clicked, this, [this] {
            // A cancelled link becomes a static picture of what it showed.
            for (ObjectWindow* w : chosen()) {
                // The copy must be taken before the kind changes, or Cancel would bring back a
                // static object.
                keep_undo(w);
                w->data().kind = ObjectKind::Static;
                w->update_link();
            }
            // Objects that are no longer links leave the list, but undo_ still points to them, so
            // Cancel can restore them.
            links_.erase(std::remove_if(
                             links_.begin(), links_.end(),
                             [](ObjectWindow* w) { return w->data().kind != ObjectKind::Linked; }),
                         links_.end());
            fill();
        });
        connect(change_, &QPushButton::clicked, this, [this] { change_link(); });
        connect(edit_, &QPushButton::clicked, this, [this] { run_verbs(); });
        connect(activate_, &QPushButton::clicked, this, [this] { run_verbs(); });
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, [this] {
            // All the data is put back before the first window is refreshed.
            for (auto& [w, data] : undo_) w->data() = data;
            for (auto& [w, data] : undo_) w->update_link();
            undo_.clear();
            reject();
        });

        auto* right = new QVBoxLayout;
        for (QWidget* b : std::initializer_list<QWidget*>{ok, cancel, update_now_, edit_, activate_,
                                                          cancel_link_, change_})
            right->addWidget(b);
        right->addStretch();
        auto* options = new QHBoxLayout;
        options->addWidget(new QLabel(QStringLiteral("Update:"), this));
        options->addWidget(automatic_);
        options->addWidget(manual_);
        options->addStretch();
        auto* left = new QVBoxLayout;
        left->addWidget(label);
        left->addWidget(list_);
        left->addLayout(options);
        auto* top = new QHBoxLayout(this);
        top->addLayout(left, 1);
        top->addLayout(right);
        apply_program_look(this);
        fill();
        resize(560, 260);
    }

  private:
    // Relies on row i standing for links_[i], which fill() sets up; a change to links_ must be
    // followed by fill().
    std::vector<ObjectWindow*> chosen() const {
        std::vector<ObjectWindow*> out;
        for (int row = 0; row < list_->count(); ++row)
            if (list_->item(row)->isSelected()) out.push_back(links_[size_t(row)]);
        return out;
    }
    // Rebuilds the rows, since their text is a copy of the link data, and selects again the row
    // numbers that were selected before.
    void fill() {
        std::vector<bool> was;
        for (int row = 0; row < list_->count(); ++row)
            was.push_back(list_->item(row)->isSelected());
        // Without the block, clear() could signal a selection change while old rows remain. After
        // Cancel Link, links_ is already shorter than the list, and chosen() could then index past
        // its end. follow_selection is called once at the end instead.
        const QSignalBlocker block(list_);
        list_->clear();
        for (size_t i = 0; i < links_.size(); ++i) {
            list_->addItem(QString::fromStdString(link_line(links_[i]->data())));
            if (i < was.size() && was[i]) list_->item(int(i))->setSelected(true);
        }
        follow_selection();
    }
    void follow_selection() {
        const std::vector<ObjectWindow*> sel = chosen();
        const bool any = !sel.empty();
        for (QWidget* b : {update_now_, edit_, activate_, cancel_link_}) b->setEnabled(any);
        // Starting from any makes an empty selection turn everything off. Options 0 and 0 check
        // Automatic; 0 and 2 leave both buttons clear and disabled. Change Link needs all chosen
        // links to name the same document, since one new target replaces it in all of them.
        bool all_auto = any, all_manual = any, one_document = any;
        for (ObjectWindow* w : sel) {
            all_auto = all_auto && w->data().update_option == 0;
            all_manual = all_manual && w->data().update_option == 2;
            one_document = one_document && w->data().document == sel[0]->data().document;
        }
        const bool shared = all_auto || all_manual;
        automatic_->setEnabled(shared);
        manual_->setEnabled(shared);
        automatic_->setChecked(all_auto);
        manual_->setChecked(all_manual);
        change_->setEnabled(one_document);
    }
    // Keeps only the first copy for each object. If a link goes from automatic to manual and then
    // gets a new target, Cancel must return to the state before the first step, not the second.
    void keep_undo(ObjectWindow* w) {
        for (auto& [x, data] : undo_)
            if (x == w) return;
        undo_.push_back({w, w->data()});
    }
    void set_option(int option) {
        for (ObjectWindow* w : chosen()) {
            keep_undo(w);
            w->data().update_option = option;
            w->update_link();
        }
        fill();
    }
    // An empty path means no file was chosen. The target is checked once before the loop, so on
    // failure no link is altered. Only document and type are replaced; each link keeps its item
    // and update option.
    void change_link() {
        const QString path = choose_file(this, QString::fromStdString(load_string(205)));
        if (path.isEmpty()) return;
        ObjectData target;
        if (report_ole_status(link_file(path.toStdString(), target), this)) return;
        for (ObjectWindow* w : chosen()) {
            keep_undo(w);
            w->data().document = target.document;
            w->data().mime_type = target.mime_type;
            w->update_link();
        }
        fill();
    }
    // Serves both Edit and Activate. Clearing undo_ makes the changes so far final, as with OK.
    void run_verbs() {
        undo_.clear();
        const std::vector<ObjectWindow*> sel = chosen();
        // accept() hides the dialog, but exec() returns only after this handler does, so the
        // dialog object still exists while the verbs run.
        accept();
        for (ObjectWindow* w : sel) w->run_verb();
    }

    SlateWindow* slate_;
    QListWidget* list_;
    QRadioButton* automatic_;
    QRadioButton* manual_;
    QPushButton* update_now_;
    QPushButton* edit_;
    QPushButton* activate_;
    QPushButton* cancel_link_;
    QPushButton* change_;
    std::vector<ObjectWindow*> links_;
    // Objects changed so far with their data from before the first change, at most one entry for
    // each.
    std::vector<std::pair<ObjectWindow*, ObjectData>> undo_;
};

}  // namespace

// The result of exec() is not consulted: accepted changes are already in the objects, and the
// Cancel button has by then put the old data back.
void run_links_dialog(SlateWindow* slate) {
    LinksDialog d(slate);
    d.exec();
    // A cancelled link or a changed one is kept on the slate.
    slate->save();
}

}  // namespace varnola
