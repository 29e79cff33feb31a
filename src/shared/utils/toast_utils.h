#pragma once

#include <QString>

class QWidget;

namespace velora {

// Transient text notices: 2 seconds, one slot per window (a new toast replaces
// the one still shown in that window).
class ToastUtils {
public:
    static void showCenterToast(QWidget* context, const QString& text);
    static void showBottomToast(QWidget* context, const QString& text);
    // The toast now shown in the window of `context`, or nullptr.
    static QWidget* currentToast(QWidget* context);
    static QString currentText(QWidget* context);
};

}  // namespace velora
