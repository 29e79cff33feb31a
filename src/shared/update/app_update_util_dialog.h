#pragma once

#include "shared/update/app_update_util_rules.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velora {

// The "发现新版本" card drawn over its window. A forced update offers only
// "立即更新" and cannot be dismissed; otherwise "暂不更新" answers Later and a
// click outside the card or Escape dismisses it.
class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    enum class Answer { Dismissed, Later, UpdateNow };

    UpdateDialog(QWidget* window, const VersionInfo& info);
    ~UpdateDialog() override;

    QWidget* card() const { return card_; }
    QPushButton* updateButton() const { return update_; }
    // Nullptr for a forced update.
    QPushButton* laterButton() const { return later_; }
    QLabel* logLabel() const { return log_; }

    // The update dialog now open over the window of `context`, or nullptr.
    static UpdateDialog* openDialog(QWidget* context);

Q_SIGNALS:
    // Once; Dismissed also when the window goes away under the dialog.
    void finished(velora::UpdateDialog::Answer answer);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(Answer value);
    void place();

    bool forced_;
    bool done_ = false;
    QWidget* card_ = nullptr;
    QLabel* log_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* later_ = nullptr;
};

}  // namespace velora
