#pragma once

#include <QWidget>

namespace velora {

// The main window's content until the first page replaces it: the product
// name over the sign-in background.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget* parent = nullptr);
};

// Sets up the process-wide look (fonts, palette) once per process.
void initApplicationLook();

}  // namespace velora
