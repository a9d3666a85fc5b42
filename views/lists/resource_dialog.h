#pragma once
// "Varnola Resource": the name of a new or renamed Resource.

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

namespace varnola {

class ResourceDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 2064;
    static constexpr int kHelpContext = 2064;
    static constexpr int kNameField = 101;
    static constexpr int kNameBytes = 99;  // the description holds 99 bytes and its NUL

    explicit ResourceDialog(const std::string& name, QWidget* parent = nullptr);
    // The name typed, cut to kNameBytes without splitting a character.
    std::string name() const;
    // Where "?" sends the help request (unset: nothing happens).
    std::function<void(int context)> show_help;

    void accept() override;

  private:
    QLineEdit* edit_;
};

}  // namespace varnola
