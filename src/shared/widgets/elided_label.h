#pragma once

#include <QLabel>
#include <QString>

namespace velora {

// A one-line plain-text label that cuts its text with an ellipsis to the
// width it is given, in the font it is shown with (style sheet and font
// scale included), and carries the whole text in its tool-tip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QString fullText() const { return full_; }
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString full_;
};

}  // namespace velora
