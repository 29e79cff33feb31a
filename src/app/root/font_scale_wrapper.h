#pragma once

#include <QWidget>

namespace velora {

class ProviderContainer;

// Shows one child with the window's font scale (fontSizeProvider): the child's
// font is the application font scaled linearly, and views that size their own
// fonts read scaleOf(). A new scale re-polishes the child.
class FontScaleWrapper : public QWidget {
    Q_OBJECT
public:
    FontScaleWrapper(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    double scale() const { return scale_; }
    QWidget* child() const { return child_; }

    // The scale of the nearest wrapper around `widget`; 1.0 outside any.
    static double scaleOf(const QWidget* widget);

Q_SIGNALS:
    void scaleChanged(double scale);

private:
    void apply(double scale);

    QWidget* child_;
    double scale_ = 1.0;
};

}  // namespace velora
