#pragma once
// Dialog 2056 "Function Key Assignments": binds the commands of the "A&ssignment" list to
// the keys F1 to F12; F1 stays bound to what it holds.

#include <QDialog>
#include <array>
#include <functional>

class QListWidget;

namespace varnola {

enum class FunctionKeyControl : int {
    Ok = 1,
    Cancel = 2,
    Help = 10,
    KeyList = 1190,
    AssignmentList = 1191,
    Assign = 1192,
};

class FunctionKeyDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kNumber = 2056;
    using Bindings = std::array<int, 12>;
    // show_message is the program's message box (text, title, flags).
    FunctionKeyDialog(const Bindings& bindings,
                      std::function<int(const QString&, const QString&, uint32_t)> show_message,
                      std::function<void()> help, QWidget* parent);

    // The bindings as edited; they take effect only when the dialog ends with "&Ok".
    const Bindings& bindings() const { return bindings_; }

  private:
    void key_selected();
    // Assigns the selected command to the selected key; false when refused.
    bool assign();

    Bindings bindings_;
    std::function<int(const QString&, const QString&, uint32_t)> show_message_;
    QListWidget* keys_;
    QListWidget* commands_;
};

}  // namespace varnola
