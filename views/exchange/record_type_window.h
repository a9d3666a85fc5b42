#pragma once
// The Record Type window (2045), open for a whole text import, application-modal so that no
// other command (another import, Set Calendar) runs while the import holds its calendar.
// Three forms: prompt (the type of an Activity), progress and error.

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <string>
#include <vector>

#include "dates/date_text.h"
#include "store/task_record.h"

class QLabel;
class QPushButton;

namespace varnola {

class MeterWnd;

class RecordTypeWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString form READ form_name)
  public:
    static constexpr int kDialog = 2045;
    enum Id : int {
        kText1 = 1188,
        kText2 = 1189,
        kText3 = 1190,
        kButton1 = 1191,
        kButton2 = 1192,
        kButton3 = 1193,
        kButton4 = 1194,
        kButton5 = 1195,
        kMeter = 1196,  // our meter of the share of the file read
    };
    enum class Form { Prompt, Progress, Error };

    explicit RecordTypeWindow(const RegionalSettings& regional, QWidget* parent = nullptr);

    // Prompt form for the record; waits for a button: 0x02, 0x01, 0x04, or 0 for Abort (also
    // when the window is closed). "?" calls help and goes on waiting.
    uint8_t ask_type(const TaskRecord& record);
    // Progress form with the text and the share read (0..1).
    void show_progress(const std::string& text, double share);
    // Error form with the three texts; waits: true for Continue or Help, false for Cancel.
    bool show_error(const std::vector<std::string>& texts);
    // True once when the progress form's Cancel was pressed since the last call.
    bool take_cancel();

    std::function<void(int dialog)> help;
    Form form() const { return form_; }
    QString form_name() const;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    void set_form(Form f);
    int wait();
    const RegionalSettings regional_;
    Form form_ = Form::Progress;
    QLabel* text1_;
    QLabel* text2_;
    QLabel* text3_;
    QPushButton* buttons_[5];
    MeterWnd* meter_;
    QPointer<QEventLoop> loop_;
    bool cancel_ = false;
};

}  // namespace varnola
