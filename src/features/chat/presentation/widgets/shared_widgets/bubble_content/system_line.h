#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace velora {

// A one-line label in 12-point grey, plain text, cut with an ellipsis when
// its box is narrower than the text (texts from others are never rich text).
class ElidedLineLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLineLabel(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
    // What is measured and elided: the full text, or a bounded prefix of a
    // long one (a line never shows more).
    QString shown_;
};

// 12-point grey one-line text.
ElidedLineLabel* systemLineLabel(const QString& text, QWidget* parent, int pixelSize = 12);

// The centred white pill of the system lines; its row holds the content.
class SystemLinePill : public QWidget {
    Q_OBJECT
public:
    explicit SystemLinePill(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velora
