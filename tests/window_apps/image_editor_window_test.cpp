/*
 * Drives the image editor in application windows, from opening one to the answer the main window
 * receives. The fixtures open an editor, wait until its picture has loaded, and act through
 * buttons and keys. They then wait for QPointers to turn null, which shows that the window and its
 * widgets were destroyed. Some tests read the `imageEditorResult` call from mainLog_; those that
 * install the main window's own handler read the opener's callback. Either way a null path means
 * that the editor was left without a picture, which is still an answer and differs from having
 * none yet.
 */
#include "window_fixture.h"

#include "app/windows/image_editor_app.h"
#include "chat_core_harness.h"
#include "app/windows/main_window_methods.h"
#include "platform/state/provider_container.h"
#include "shared/services/desktop_window_manager.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/window_controller_extention.h"
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/utils/temp_dir.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "test_util.h"

#include "jpeg_headers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace velora::test {
namespace {

// Sends the key to the native window handle rather than to a widget, so Qt routes it as it would a
// real key press. The events it causes are worked off before returning.
void pressEscape(Engine* engine) {
    QTest::keyClick(engine->window()->windowHandle(), Qt::Key_Escape);
    drainEvents();
}

// An empty path, a file that is not there, a folder.
class ImageEditorNoPictureTest : public WindowsFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ImageEditorNoPictureTest, ShowsTheNoticeAndEscapeSendsNoPath) {
    QTemporaryDir dir;
    // Indexed by the test parameter, 0 to 2. The folder exists, so a check for mere existence
    // would let the third case through.
    const QString paths[] = {QString(), dir.filePath(QStringLiteral("gone.png")), dir.path()};
    auto* app = new ImageEditorApp(paths[GetParam()]);
    const QPointer<Engine> window = openWindow(QStringLiteral("imageEditor"), app);
    ASSERT_TRUE(window);
    // Without a usable picture no editor is built; the notice takes its place.
    EXPECT_FALSE(app->editor());
    auto* notice = app->findChild<QLabel*>(QStringLiteral("imageMissing"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), QStringLiteral("图片不存在"));
    EXPECT_EQ(notice->font().pixelSize(), 14);

    // Read now, because the window is gone by the time the answer is compared.
    const QString id = window->id();
    pressEscape(window);
    ASSERT_TRUE(waitUntil([&] { return !window; })) << "the window ends";
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("imageEditorResult")});
    // editedPath is present and null, not left out, and windowId tells the main window which
    // editor has ended.
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QJsonObject{{"editedPath", QJsonValue()}, {"windowId", id}}));
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageEditorNoPictureTest, ::testing::Values(0, 1, 2));

// Opens an editor window on a generated picture and returns from SetUp once it has loaded, so the
// tests can use its buttons at once.
class ImageEditorDoneTest : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // 3000 × 1500, the left half transparent, the right half red.
        path_ = dir_.filePath(QStringLiteral("wide.png"));
        // The format needs an alpha channel, because one test looks at what becomes of transparent
        // pixels in a JPEG, which has none.
        QImage image(3000, 1500, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the image is saved.
        QPainter(&image).fillRect(QRect(1500, 0, 1500, 1500), Qt::red);
        ASSERT_TRUE(image.save(path_));
        app_ = new ImageEditorApp(path_);
        window_ = openWindow(QStringLiteral("imageEditor"), app_);
        ASSERT_TRUE(window_);
        ASSERT_TRUE(app_->editor());
        // Loading goes on after the window has opened, and the picture is large, hence the
        // generous limit.
        ASSERT_TRUE(waitUntil([this] { return app_->editor()->isLoaded(); }, 20000));
    }

    QAbstractButton* button(const QString& name) const { return app_->findChild<QAbstractButton*>(name); }

    QTemporaryDir dir_;
    QString path_;
    // Guarded pointers, since the window and its content are destroyed during the tests. They turn
    // null at that moment, and the waits depend on it.
    QPointer<ImageEditorApp> app_;
    QPointer<Engine> window_;
};

TEST_F(ImageEditorDoneTest, DoneHandsTheMainWindowAJpegInThePrivateFolder) {
    // The main window's own handler, so that its callback sees the result.
    ProviderContainer container;
    installMainWindowMethodHandler(container, *main_);
    // Opened by the fixture as the chat opens one: its result goes to its own callback.
    const auto edited = [this]() -> std::optional<std::optional<QString>> {
        // No value means no answer yet. A value that holds an empty optional means the editor
        // answered without a picture.
        if (editorResults_.isEmpty()) return std::nullopt;
        return editorResults_.first();
    };
    DesktopWindowManager& windows = DesktopWindowManager::instance();

    button(QStringLiteral("editorDone"))->click();
    // The click just starts the export. The editor is busy from then on, and the result arrives
    // later through the event loop.
    EXPECT_TRUE(app_->editor()->isBusy());
    ASSERT_TRUE(waitUntil([&] { return edited().has_value(); }, 20000));
    ASSERT_TRUE(edited()->has_value());
    const QString path = edited()->value();
    EXPECT_TRUE(isInsideFolder(TempDir::path(), path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("vr_edit_"))) << path.toStdString();
    EXPECT_FALSE(QFileInfo(path).fileName().startsWith(QStringLiteral("vr_edit__")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".jpg")));
    // The answer comes before the window has ended, so its end needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !window_ && !app_; })) << "the window ends with its editor";
    // The manager must also forget the window, or it would go on listing an editor that no longer
    // exists.
    EXPECT_TRUE(windows.openImageEditors().isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    const JpegHeaders headers = readJpegHeaders(jpeg);
    ASSERT_TRUE(headers.ok);
    // 3000 × 1500 comes out as 2000 × 1000, two thirds of each side, so the 2:1 shape is kept.
    EXPECT_EQ(headers.width, 2000);
    EXPECT_EQ(headers.height, 1000);
    // 0x11 is a sampling factor of one in both directions. With the same factor for the three
    // components, colour is stored at full resolution.
    EXPECT_EQ(headers.sampling, (QList<int>{0x11, 0x11, 0x11}));
    // The quantization table shows which quality was used for encoding, here 90, which the decoded
    // pixels could not tell.
    EXPECT_EQ(headers.tables.value(0), luminanceTableAt(90));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    // x = 200 lies in the left half, which was transparent. It must come out white, where dropping
    // the alpha channel alone would give black. The limit of 250 leaves room for JPEG loss.
    EXPECT_GE(qGray(decoded.pixel(200, 500)), 250);
    // x = 1800 lies in the right half, which was red.
    EXPECT_GE(decoded.pixelColor(1800, 500).red(), 240);
}

TEST_F(ImageEditorDoneTest, TwoEditsNeverShareAFileAndAWindowAnswersOnce) {
    // A second editor outside any window answers without naming one.
    ImageEditorApp other(path_);
    // Three results but two editors. The second call on app_ reports success yet sends nothing, so
    // two messages are expected: "first" from the window and "second" from the other editor.
    const Outcome first = app_->onEditingComplete("first");
    const Outcome again = app_->onEditingComplete("again");
    const Outcome second = other.onEditingComplete("second");
    ASSERT_TRUE(first.ok && again.ok && second.ok);
    ASSERT_TRUE(waitUntil([&] { return mainLog_->calls.size() == 2; }));
    // A third message could still be queued when the count reaches two. It gets its chance here,
    // before the count is checked again.
    drainEvents();
    ASSERT_EQ(mainLog_->calls.size(), 2) << "one answer per window";
    const QString a = mainLog_->calls[0].arguments.toObject().value(QStringLiteral("editedPath")).toString();
    const QString b = mainLog_->calls[1].arguments.toObject().value(QStringLiteral("editedPath")).toString();
    EXPECT_NE(a, b);
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    // Neither the repeated call nor the other editor has written over the file that was handed out
    // first.
    EXPECT_EQ(fa.readAll(), QByteArray("first"));
}

TEST_F(ImageEditorDoneTest, SubEditorCloseReturnsAndEscapeInsideItLeaves) {
    ImageEditor* editor = app_->editor();
    button(QStringLiteral("toolPaint"))->click();
    ASSERT_EQ(editor->mode(), EditorMode::paint);
    // Cancelling the paint tool goes back one level: the window stays open and nothing is sent.
    button(QStringLiteral("paintCancel"))->click();
    drainEvents();
    EXPECT_EQ(editor->mode(), EditorMode::main);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(mainLog_->calls.isEmpty());

    button(QStringLiteral("toolPaint"))->click();
    const QString id = window_->id();
    // Escape inside the paint tool does more than the tool's own cancel. It ends the whole window
    // and answers without a path.
    pressEscape(window_);
    ASSERT_TRUE(waitUntil([&] { return !window_; }));
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("imageEditorResult")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QJsonObject{{"editedPath", QJsonValue()}, {"windowId", id}}));
}

TEST_F(ImageEditorDoneTest, CloseButtonLeavesWithoutWarningOrPath) {
    // Puts a change on the picture. Without one, the lack of a warning would prove nothing, as
    // there would be nothing to lose.
    app_->editor()->commitLayers({*paintLayerFor(PaintMode::line, {{0, 0}, {90, 90}}, PaintSettings())},
                                 QStringLiteral("line"));
    const QString id = window_->id();
    bool warned = false;
    // Runs from the event loop, after the close request below has been handled, and looks for a
    // warning. The pointers are tested first, because the editor may already be gone by then.
    QTimer::singleShot(0, [&] { warned = app_ && app_->editor() && app_->editor()->isCloseWarningShown(); });
    // Raised directly, as the window's close button would be reported, with no native close event.
    Q_EMIT window_->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return !window_; }));
    EXPECT_FALSE(warned);
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("imageEditorResult")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QJsonObject{{"editedPath", QJsonValue()}, {"windowId", id}}));
}


// Counts widgets of a class wherever they are, including hidden ones and those without a parent.
// The name is compared with the meta-object's, so it needs the namespace. A misspelt or renamed
// class would count as zero and make the checks below pass for nothing.
int widgetsOf(const char* className) {
    const QWidgetList all = QApplication::allWidgets();
    return int(std::count_if(all.cbegin(), all.cend(), [className](QWidget* w) { return w->inherits(className); }));
}

// Opens editors through DesktopWindowManager instead of the fixture's openWindow, so the complete
// path is covered, from the request to the callback and the end of the window.
class ImageEditorTenEditsTest : public WindowsFixture {
protected:
    // A photo of `size` (its content does not matter for what it costs), on
    // which editor windows open as the chat opens them: the last one in app_.
    void editorsOpenOnAPhoto(QSize size) {
        // These ASSERTs leave just this helper. The tests therefore call it inside
        // ASSERT_NO_FATAL_FAILURE, which stops them as well.
        ASSERT_TRUE(dir_.isValid());
        photo_ = dir_.filePath(QStringLiteral("photo.jpg"));
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x50, 0x90));
        ASSERT_TRUE(image.save(photo_, "JPEG", 90));
        // The builder runs for each editor window the manager opens and points app_ and window_ at
        // the newest one. It captures the fixture, so it serves only while the fixture exists.
        DesktopWindowManager::registerWindowKind(WindowType::imageEditor, [this](Engine* e) -> QCoro::Task<bool> {
            WindowControllerExtension::doCustomInitialize(WindowController::of(*e));
            app_ = new ImageEditorApp(photo_);
            window_ = e;
            e->setRoot(app_);
            e->setSize(QSize(1000, 700));
            e->show();
            // Tells the manager that the window was built.
            co_return true;
        });
    }

    // Once the windows ended: the main window alone, no editor or canvas (nor their pictures).
    void expectOnlyTheMainWindowLeft() {
        // Deletion may still be queued after the window has ended, so pending events are worked
        // off before anything is counted.
        drainEvents();
        // Compares the full list of ids, so an editor window left over would show up by its id.
        EXPECT_EQ(MultiWindow::instance().windowIds(), QStringList{main_->id()});
        EXPECT_EQ(widgetsOf("velora::ImageEditorApp"), 0);
        EXPECT_EQ(widgetsOf("velora::ImageEditor"), 0);
        EXPECT_EQ(widgetsOf("velora::EditorCanvas"), 0);
    }

    QTemporaryDir dir_;
    QString photo_;
    QPointer<ImageEditorApp> app_;
    QPointer<Engine> window_;
};

// Ten edits of a 12-megapixel photo, each in a new editor window opened as
// the chat opens one: a stroke, then "完成". Every finished window ends with
// its editor, its canvas and their pictures.
TEST_F(ImageEditorTenEditsTest, EachFinishedWindowEndsWithItsPictures) {
    ASSERT_NO_FATAL_FAILURE(editorsOpenOnAPhoto(QSize(4000, 3000)));  // 12 megapixels
    ProviderContainer container;
    installMainWindowMethodHandler(container, *main_);
    QStringList results;
    for (int edit = 1; edit <= 10; ++edit) {
        SCOPED_TRACE(edit);
        // The callback adds an empty string when it gets no path, so `results` grows by one for
        // each answer and an unwanted cancel can still be told from a picture.
        const auto id = run(DesktopWindowManager::instance().openImageEditor(
            photo_, [&results](std::optional<QString> path) { results.append(path.value_or(QString())); }));
        ASSERT_TRUE(id);
        // app_ is null at this point, because the round before waited for that. A non-null value
        // is therefore the new editor and not the old one.
        ASSERT_TRUE(waitUntil([&] { return app_ && app_->editor() && app_->editor()->isLoaded(); }, 30000));
        ImageEditor* editor = app_->editor();
        QTest::mouseClick(app_->findChild<QAbstractButton*>(QStringLiteral("toolPaint")), Qt::LeftButton);
        QWidget* canvas = editor->canvas()->viewport();
        // The stroke runs through the middle of the canvas, from 60 left and 40 above the centre
        // to 60 right and 40 below it. That covers 120 by 80 pixels and stays on the picture. The
        // halfway move gives the stroke a point between its ends.
        const QPoint from = canvas->rect().center() - QPoint(60, 40);
        const QPoint to = canvas->rect().center() + QPoint(60, 40);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // Finishes the paint tool, which turns the stroke into one layer. The export comes after
        // it, from the main toolbar.
        QTest::mouseClick(app_->findChild<QAbstractButton*>(QStringLiteral("paintDone")), Qt::LeftButton);
        ASSERT_EQ(editor->layers().size(), 1);
        QTest::mouseClick(app_->findChild<QAbstractButton*>(QStringLiteral("editorDone")), Qt::LeftButton);
        // Equality rather than "at least" means that a window answering twice would make the wait
        // fail.
        ASSERT_TRUE(waitUntil([&] { return results.size() == edit; }, 30000));
        ASSERT_FALSE(results.last().isEmpty());
        // The caller owns the exported file. Removing it keeps ten large pictures from piling up
        // in the folder.
        QFile::remove(results.last());
        ASSERT_TRUE(waitUntil([&] { return !app_; })) << "the window ends with its editor";
        // Checked in each round, so that a window or widget left behind is reported with the edit
        // that left it.
        expectOnlyTheMainWindowLeft();
    }
    EXPECT_TRUE(DesktopWindowManager::instance().openImageEditors().isEmpty());
}

// Left without "完成" (by "取消", by Escape, by the window's own close), a
// window opened as the chat opens one ends with its editor, its canvas and
// their pictures, and its chat gets no picture.
TEST_F(ImageEditorTenEditsTest, EachClosedWindowEndsWithItsPictures) {
    ASSERT_NO_FATAL_FAILURE(editorsOpenOnAPhoto(QSize(1600, 1200)));
    ProviderContainer container;
    installMainWindowMethodHandler(container, *main_);
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    // The closures read app_ and window_ when they are called, so the table can be built before
    // any editor is open and works for each round's new window.
    const Way ways[] = {
        {"取消", [&] { QTest::mouseClick(app_->findChild<QAbstractButton*>(QStringLiteral("editorCancel")), Qt::LeftButton); }},
        {"Escape", [&] { QTest::keyClick(window_->window()->windowHandle(), Qt::Key_Escape); }},
        {"the window's close", [&] { window_->window()->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Fresh for each round, so an answer to the previous window cannot satisfy the wait.
        std::optional<std::optional<QString>> result;
        const auto id = run(DesktopWindowManager::instance().openImageEditor(
            photo_, [&result](std::optional<QString> path) { result = path; }));
        ASSERT_TRUE(id);
        ASSERT_TRUE(waitUntil([&] { return app_ && app_->editor() && app_->editor()->isLoaded(); }, 30000));
        way.close();
        // Waits for the answer and for the end of the editor together, since nothing here fixes
        // which of them comes first.
        ASSERT_TRUE(waitUntil([&] { return result.has_value() && !app_; }, 30000)) << "the window ends with its editor";
        // The callback did run, but with an empty path: the chat learns that the editor was left
        // and gets no picture.
        EXPECT_FALSE(result->has_value());
        expectOnlyTheMainWindowLeft();
    }
    EXPECT_TRUE(DesktopWindowManager::instance().openImageEditors().isEmpty());
}

}  // namespace
}  // namespace velora::test
