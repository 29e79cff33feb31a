// The image editor's memory over repeated edits: a 12-megapixel photo
// (4000 × 3000) edited ten times, each time in a new editor window opened as
// the chat opens one, a stroke drawn and "完成" pressed, which ends the
// window. Resident memory (VmRSS after malloc_trim) after the first and after
// the tenth edit; aim: the tenth within 10 MB of the first. The editor
// windows and editors left over are counted too (aim: none).
#include "app/windows/image_editor_app.h"
#include "app/windows/main_window_methods.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/window_controller_extention.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include "bench_application.h"
#include "bench_report.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace velora;

bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Resident memory in MB once the allocator has given back what it can.
double residentMb() {
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

int widgetsOf(const char* className) {
    const QWidgetList all = QApplication::allWidgets();
    return int(std::count_if(all.cbegin(), all.cend(), [className](QWidget* w) { return w->inherits(className); }));
}

QPointer<ImageEditorApp>& currentApp() {
    static QPointer<ImageEditorApp> app;
    return app;
}

// Not a capturing lambda: the entry is a coroutine.
QCoro::Task<bool> startEditor(Engine* engine) {
    WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
    const QJsonObject args = QJsonDocument::fromJson(engine->arguments().toUtf8()).object();
    currentApp() = new ImageEditorApp(args.value(QStringLiteral("imagePath")).toString());
    engine->setRoot(currentApp());
    engine->setSize(QSize(1000, 700));
    engine->show();
    co_return true;
}

// One edit: a new window, a stroke, "完成"; false when a step did not happen.
bool editOnce(const QString& photo, QStringList& results) {
    const qsizetype before = results.size();
    DesktopWindowManager::instance().openImageEditor(
        photo, [&results](std::optional<QString> path) { results.append(path.value_or(QString())); });
    if (!waitFor([] { return currentApp() && currentApp()->editor() && currentApp()->editor()->isLoaded(); }))
        return false;
    ImageEditor* editor = currentApp()->editor();
    PaintSettings settings;
    settings.width = 12;
    const auto stroke = paintLayerFor(PaintMode::freeStyle, {{500, 500}, {1500, 900}, {2500, 1500}}, settings);
    if (!stroke) return false;
    editor->commitLayers({*stroke}, QStringLiteral("stroke"));
    auto* done = currentApp()->findChild<QAbstractButton*>(QStringLiteral("editorDone"));
    if (!done) return false;
    done->click();
    if (!waitFor([&] { return results.size() == before + 1 && !currentApp(); })) return false;
    QFile::remove(results.last());
    return !results.last().isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    bench::Application<QApplication> app(argc, argv);
    using velora::bench::printFigure;
    using velora::bench::printFailedFigure;

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    {
        // A 12-megapixel photo; its content does not matter for what it costs.
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x50, 0x90));
        image.save(photo, "JPEG", 90);
    }

    MultiWindow& hub = MultiWindow::instance();
    Engine* main = hub.createMainWindow();
    WindowControllerExtension::doCustomInitialize(WindowController::of(*main));
    ProviderContainer container;
    installMainWindowMethodHandler(container, *main);
    DesktopWindowManager::instance().setMainWindowId(main->id());
    DesktopWindowManager::registerWindowKind(WindowType::imageEditor, startEditor);

    const std::string growth = "image editor: resident memory growth from 1 to 10 edits of a 12 MP photo";
    QStringList results;
    if (!editOnce(photo, results)) {
        printFailedFigure(growth, 10, true, "MB", "the first edit did not finish");
        return 1;
    }
    const double afterOne = residentMb();
    for (int edit = 2; edit <= 10; ++edit) {
        if (!editOnce(photo, results)) {
            printFailedFigure(growth, 10, true, "MB", "edit " + std::to_string(edit) + " did not finish");
            return 1;
        }
        if (qEnvironmentVariableIsSet("VELORA_BENCH_TRACE")) std::printf("after edit %d: %.1f MB\n", edit, residentMb());
    }
    waitFor([] { return false; }, 200);  // what was handed to deleteLater goes
    const double afterTen = residentMb();
    const int left = widgetsOf("velora::ImageEditorApp") + widgetsOf("velora::ImageEditor") +
                     widgetsOf("velora::EditorCanvas") + int(hub.windowIds().size()) - 1;

    printFigure("image editor: resident memory after 1 edit of a 12 MP photo", afterOne, "MB", 0);
    printFigure("image editor: resident memory after 10 edits of a 12 MP photo", afterTen, "MB", 0);
    printFigure(growth, afterTen - afterOne, "MB", 10, true);
    printFigure("image editor: editor windows, editors and canvases left after 10 edits", left, "objects", 1);
    hub.resetForTest();
    return velora::bench::exitStatus();
}
