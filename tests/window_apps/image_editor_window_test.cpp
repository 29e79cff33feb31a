#include "window_fixture.h"

#include "app/windows/image_editor_app.h"
#include "chat_core_harness.h"
#include "app/windows/main_window_methods.h"
#include "platform/state/provider_container.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/temp_dir.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "test_util.h"

#include "jpeg_headers.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace velora::test {
namespace {

void pressEscape(Engine* engine) {
    QTest::keyClick(engine->window()->windowHandle(), Qt::Key_Escape);
    drainEvents();
}

// An empty path, a file that is not there, a folder.
class ImageEditorNoPictureTest : public WindowsFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ImageEditorNoPictureTest, ShowsTheNoticeAndEscapeSendsNoPath) {
    QTemporaryDir dir;
    const QString paths[] = {QString(), dir.filePath(QStringLiteral("gone.png")), dir.path()};
    auto* app = new ImageEditorApp(paths[GetParam()]);
    Engine* window = openWindow(QStringLiteral("imageEditor"), app);
    ASSERT_TRUE(window);
    EXPECT_FALSE(app->editor());
    auto* notice = app->findChild<QLabel*>(QStringLiteral("imageMissing"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), QStringLiteral("图片不存在"));
    EXPECT_EQ(notice->font().pixelSize(), 14);

    pressEscape(window);
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("imageEditorResult")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QJsonObject{{"editedPath", QJsonValue()}}));
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageEditorNoPictureTest, ::testing::Values(0, 1, 2));

class ImageEditorDoneTest : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // 3000 × 1500, the left half transparent, the right half red.
        path_ = dir_.filePath(QStringLiteral("wide.png"));
        QImage image(3000, 1500, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(QRect(1500, 0, 1500, 1500), Qt::red);
        ASSERT_TRUE(image.save(path_));
        app_ = new ImageEditorApp(path_);
        window_ = openWindow(QStringLiteral("imageEditor"), app_);
        ASSERT_TRUE(window_);
        ASSERT_TRUE(app_->editor());
        ASSERT_TRUE(waitUntil([this] { return app_->editor()->isLoaded(); }, 20000));
    }

    QAbstractButton* button(const QString& name) const { return app_->findChild<QAbstractButton*>(name); }

    QTemporaryDir dir_;
    QString path_;
    ImageEditorApp* app_ = nullptr;
    Engine* window_ = nullptr;
};

TEST_F(ImageEditorDoneTest, DoneHandsTheMainWindowAJpegInThePrivateFolder) {
    // The main window's own handler, so that its callback sees the result.
    ProviderContainer container;
    installMainWindowMethodHandler(container, *main_);
    std::optional<std::optional<QString>> edited;
    DesktopWindowManager::instance().setOnImageEditorResult([&](std::optional<QString> path) { edited = path; });

    button(QStringLiteral("editorDone"))->click();
    EXPECT_TRUE(app_->editor()->isBusy());
    ASSERT_TRUE(waitUntil([&] { return edited.has_value(); }, 20000));
    ASSERT_TRUE(edited->has_value());
    const QString path = **edited;
    EXPECT_TRUE(isInsideFolder(TempDir::path(), path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("vr_edit_"))) << path.toStdString();
    EXPECT_FALSE(QFileInfo(path).fileName().startsWith(QStringLiteral("vr_edit__")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".jpg")));
    ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    const JpegHeaders headers = readJpegHeaders(jpeg);
    ASSERT_TRUE(headers.ok);
    EXPECT_EQ(headers.width, 2000);
    EXPECT_EQ(headers.height, 1000);
    EXPECT_EQ(headers.sampling, (QList<int>{0x11, 0x11, 0x11}));
    EXPECT_EQ(headers.tables.value(0), luminanceTableAt(90));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    EXPECT_GE(qGray(decoded.pixel(200, 500)), 250);
    EXPECT_GE(decoded.pixelColor(1800, 500).red(), 240);
}

TEST_F(ImageEditorDoneTest, TwoEditsNeverShareAFile) {
    const Outcome first = app_->onEditingComplete("first");
    const Outcome second = app_->onEditingComplete("second");
    ASSERT_TRUE(first.ok && second.ok);
    ASSERT_TRUE(waitUntil([&] { return mainLog_->calls.size() == 2; }));
    const QString a = mainLog_->calls[0].arguments.toObject().value(QStringLiteral("editedPath")).toString();
    const QString b = mainLog_->calls[1].arguments.toObject().value(QStringLiteral("editedPath")).toString();
    EXPECT_NE(a, b);
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("first"));
}

TEST_F(ImageEditorDoneTest, SubEditorCloseReturnsAndEscapeInsideItLeaves) {
    ImageEditor* editor = app_->editor();
    button(QStringLiteral("toolPaint"))->click();
    ASSERT_EQ(editor->mode(), EditorMode::paint);
    button(QStringLiteral("paintCancel"))->click();
    drainEvents();
    EXPECT_EQ(editor->mode(), EditorMode::main);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(mainLog_->calls.isEmpty());

    button(QStringLiteral("toolPaint"))->click();
    pressEscape(window_);
    ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("imageEditorResult")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QJsonObject{{"editedPath", QJsonValue()}}));
}

TEST_F(ImageEditorDoneTest, CloseButtonLeavesWithoutWarningOrPath) {
    app_->editor()->commitLayers({*paintLayerFor(PaintMode::line, {{0, 0}, {90, 90}}, PaintSettings())},
                                 QStringLiteral("line"));
    Q_EMIT window_->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));
    EXPECT_FALSE(app_->editor()->isCloseWarningShown());
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("imageEditorResult")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QJsonObject{{"editedPath", QJsonValue()}}));
}

}  // namespace
}  // namespace velora::test
