// The yardstick of the start-up benchmark: a bare Qt Widgets window of the
// sign-in window's size, built by startup.sh in the same run.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Velora"));
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(400, 600);
    window.show();
    return app.exec();
}
