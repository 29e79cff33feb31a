#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QValidator;

namespace velora {

// The single-line input of the desktop dialogs: a rounded box, tappable as a
// whole, with the text vertically centred, a hint behind it while it is
// empty and an optional trailing view. The line edit is both the text
// holder and the focus holder (lineEdit()).
class DesktopCenteredInput : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString hintText;
        QColor backgroundColor = QColor(0xF5, 0xF5, 0xF5);
        QColor textColor = QColor(0x1A, 0x1A, 0x1A);
        QColor hintColor = QColor(0x99, 0x99, 0x99);
        QWidget* trailing = nullptr;
        int height = 36;
        int fontSize = 12;
        int horizontalPadding = 14;
        int trailingGap = 8;
        double letterSpacing = 0;
        std::optional<QString> fontFamily;
        bool obscureText = false;
        bool autofocus = false;
        std::optional<int> maxLength;  // in characters (code points)
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        // Further input rules after the length limit (owned by the input).
        QValidator* validator = nullptr;
    };

    explicit DesktopCenteredInput(Params params, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QLabel* hintLabel() const { return hint_; }
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeHint();

    Params params_;
    QLineEdit* edit_;
    QLabel* hint_;
    bool focusedOnce_ = false;
};

}  // namespace velora
