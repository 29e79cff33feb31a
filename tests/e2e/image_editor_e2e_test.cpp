// The image editor end to end: the chat's image action opens the editor
// window over a picked picture through the window manager; a stroke, a text
// and a square cut later, "完成" hands the main window a JPEG, which goes to
// the second demo account as an image message.
#include "e2e_fixture.h"

#include "app/windows/image_editor_app.h"
#include "core/storage/user_storage.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/temp_dir.h"
#include "shared/widgets/image_editor/crop_tool.h"
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "shared/widgets/image_editor/image_geometry.h"
#include "shared/widgets/image_editor/text_tool.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace velora::test {
namespace {

using ImageEditorE2E = ClientE2ETest;
using Handler = ChatActionsHandler;

// The test plays both ends of one exchange: it leaves the chat's send action pending as a
// coroutine, drives the editor window through its widgets, then polls until the action reports the
// send and the friend's client lists the message. Buttons are looked up by object name, and the
// lookup gives nullptr when no button has that name. The steps depend on their order: each tool is
// closed with its own done button before the next opens, and the layer counts build on each other.
QAbstractButton* named(QWidget* root, const QString& name) { return root->findChild<QAbstractButton*>(name); }

TEST_F(ImageEditorE2E, e2eEditAPictureFromTheChatAndSendItToAFriend) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The friend on a device of its own.
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));

    // ---- The chat's image action with a picked 400 × 300 picture.
    QTemporaryDir dir;
    // The folder and the picture in it are deleted when `dir` goes out of scope, so the path stays
    // valid for the whole test.
    ASSERT_TRUE(dir.isValid());
    const QString picked = dir.filePath(QStringLiteral("beach.png"));
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(picked));
    // Stands in for the file dialog: the coroutine answers at once with the path, which it
    // captures by value.
    Handler::setFilePicker([picked](QWidget*, Handler::PickKind) -> QCoro::Task<std::optional<QString>> {
        co_return picked;
    });
    int afterSend = 0;
    // The task is kept but not awaited here, because it can finish only after the editor steps
    // below have run. `afterSend` tells when it is through.
    QCoro::Task<> action = Handler::pickAndSendImage(client->page(), QStringLiteral("c2c_") + friendId,
                                                     [&afterSend] { ++afterSend; }, {}, std::nullopt,
                                                     client->container());
    ImageEditorApp* app = nullptr;
    // The window comes up asynchronously, so engine, window, app and editor may each still be
    // null. Waiting for the loaded picture as well keeps the canvas steps from starting too early.
    ASSERT_TRUE(waitUntil([&] {
        Engine* engine = secondaryWindow(WindowType::imageEditor);
        app = engine && engine->window() ? engine->window()->findChild<ImageEditorApp*>() : nullptr;
        return app && app->editor() && app->editor()->isLoaded();
    }, kStepMs));
    Handler::setFilePicker(nullptr);
    ImageEditor* editor = app->editor();

    // The edited file, as it appears in the private folder.
    const QDir temp(TempDir::path());
    // Taken before "完成", so that files already in the folder can be told from the one this test
    // produces.
    const QStringList before = temp.entryList({QStringLiteral("vr_edit_*.jpg")}, QDir::Files);

    // ---- A stroke.
    clickOn(named(editor, QStringLiteral("toolPaint")));
    QWidget* canvas = editor->canvas()->viewport();
    // Mouse events go to the viewport, so the scene points are converted first and the stroke
    // lands on the same spot at whatever scale the picture is shown.
    const QPoint from = editor->canvas()->mapFromScene(QPointF(150, 100));
    const QPoint to = editor->canvas()->mapFromScene(QPointF(250, 200));
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    clickOn(named(editor, QStringLiteral("paintDone")));
    ASSERT_EQ(editor->layers().size(), 1);

    // ---- A text.
    clickOn(named(editor, QStringLiteral("toolText")));
    ASSERT_EQ(editor->mode(), EditorMode::text);
    typeKeys(editor, QStringLiteral("海边"));
    // "背景模式" twice: a box, then inverted.
    clickOn(named(editor, QStringLiteral("textBackground")));
    clickOn(named(editor, QStringLiteral("textBackground")));
    // Read while the text is still being edited, before "textDone" turns it into the second layer.
    EXPECT_EQ(editor->textTool()->content().text, QStringLiteral("海边"));
    EXPECT_EQ(editor->textTool()->content().background, TextBackground::inverted);
    clickOn(named(editor, QStringLiteral("textDone")));
    ASSERT_EQ(editor->layers().size(), 2);

    // ---- A square cut.
    clickOn(named(editor, QStringLiteral("toolCrop")));
    clickOn(named(editor, QStringLiteral("cropRatio")));
    QAbstractButton* square = nullptr;
    // Visibility is checked too, so a hidden button with the same label is not clicked.
    for (QAbstractButton* b : editor->findChild<QWidget*>(QStringLiteral("cropRatios"))->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("1:1") && b->isVisible()) square = b;
    ASSERT_TRUE(square);
    clickOn(square);
    clickOn(named(editor, QStringLiteral("cropDone")));
    ASSERT_TRUE(waitUntil([&] { return !editor->isBusy(); }, kStepMs));
    // The largest 1:1 cut of 400 × 300 has the shorter side as its edge: 300 × 300.
    EXPECT_EQ(editor->canvas()->image().size(), QSize(300, 300));

    // ---- "完成": the main window gets a JPEG path and sends it.
    clickOn(named(editor, QStringLiteral("editorDone")));
    ASSERT_TRUE(waitUntil([&] { return afterSend == 1; }, kStepMs));
    QStringList written = temp.entryList({QStringLiteral("vr_edit_*.jpg")}, QDir::Files);
    // With the earlier names taken out, exactly one new file must remain.
    for (const QString& old : before) written.removeAll(old);
    ASSERT_EQ(written.size(), 1);
    const QString handedBack = temp.filePath(written.first());
    QImageReader reader(handedBack);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(300, 300));

    // ---- The friend's chat receives the picture.
    std::optional<SdkMessage> received;
    // Each round asks the cloud again from the friend's client, where the chat's other side is
    // `me`. A failed request leaves `received` empty and simply leads to another try.
    ASSERT_TRUE(waitUntil([&] {
        const auto history =
            run(other->sdk()->messages().getHistoryMessageList(10, SDK_GET_CLOUD_OLDER_MSG, me, QString()));
        if (history.hasData())
            for (const SdkMessage& message : *history.data)
                if (message.elemType == SDK_ELEM_TYPE_IMAGE) received = message;
        return received.has_value();
    }, kStepMs));
    ASSERT_TRUE(received->imageElem);
    ASSERT_FALSE(received->imageElem->imageList.isEmpty());
    const SdkImage& original = received->imageElem->imageList.first();
    // Compares only the proportions, so the check does not depend on the pixel size reported for
    // the sent image.
    EXPECT_EQ(original.width, original.height);
    QFile::remove(handedBack);
}

}  // namespace
}  // namespace velora::test
