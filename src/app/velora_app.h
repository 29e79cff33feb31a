#pragma once

#include <QWidget>

namespace velora {

// The host's splash view over the main window until the application's first
// frame: a light-blue to white gradient, the logo (when the application has
// one), the product name and the subtitle, centred.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap logo_;
};

}  // namespace velora
