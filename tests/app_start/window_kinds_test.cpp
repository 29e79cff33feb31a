/*
 * Checks how a window's creation arguments, a JSON text, become a window kind with start values,
 * and what starting a secondary window then builds. The first tests call readWindowStart alone and
 * look at the variant it returns. The later ones go through MultiWindow::createWindow, whose
 * window gets its content from the registered start function only some UI turns later, so they
 * wait before they look at the engine. MultiWindow and DesktopWindowManager are shared by the
 * whole process, so these tests reset both at their start and end.
 */
#include "app/entry/app_entry.h"
#include "app/entry/window_kinds.h"
#include "app/root/font_scale_wrapper.h"
#include "app/windows/image_editor_app.h"
#include "app/windows/settings_app.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/ui_turn.h"
#include "shared/services/desktop_window_manager.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace velora;

namespace {

// One row of the table. The name appears only in failure messages: it holds spaces, which
// GoogleTest does not accept in test names, so the tests themselves are called case0 to case8.
struct KindCase {
    const char* name;
    QString arguments;
    WindowKind kind;
};

class WindowKindSelection : public ::testing::TestWithParam<KindCase> {};

TEST_P(WindowKindSelection, KindFromCreationArguments) {
    const auto read = readWindowStart(GetParam().arguments);
    // An unknown kind is still a readable start, with kind none. The error alternative is for
    // fields of the wrong type, as tested further down.
    ASSERT_TRUE(std::holds_alternative<WindowStart>(read)) << GetParam().name;
    EXPECT_EQ(std::get<WindowStart>(read).kind, GetParam().kind) << GetParam().name;
}

// Text that is not a JSON object means the main window, while an object has to name a known type.
// So "[1]" gives main, but "{}" and a misspelt type give none.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowKindSelection,
    ::testing::Values(
        KindCase{"empty text is the main window", QString(), WindowKind::main},
        KindCase{"no JSON is the main window", QStringLiteral("{not json"), WindowKind::main},
        KindCase{"a JSON list is the main window", QStringLiteral("[1]"), WindowKind::main},
        KindCase{"settings", QStringLiteral(R"({"type":"settings","mainWindowId":"0"})"), WindowKind::settings},
        KindCase{"media preview", QStringLiteral(R"({"type":"mediaPreview","mainWindowId":"0"})"),
                 WindowKind::mediaPreview},
        KindCase{"image editor", QStringLiteral(R"({"type":"imageEditor"})"), WindowKind::imageEditor},
        KindCase{"misspelt kind", QStringLiteral(R"({"type":"setings","mainWindowId":"0"})"), WindowKind::none},
        KindCase{"object without a type", QStringLiteral("{}"), WindowKind::none},
        KindCase{"type of another kind of value", QStringLiteral(R"({"type":3})"), WindowKind::none}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WindowStartValues, MediaPreviewDefaultsAndValues) {
    const auto bare = readWindowStart(QStringLiteral(R"({"type":"mediaPreview","mainWindowId":"0"})"));
    // The reference points into the variant, so the variant has to stay alive as long as the
    // fields are read. std::get throws if the start was an error, which fails the test.
    const WindowStart& d = std::get<WindowStart>(bare);
    // Fields that are absent take defaults and are no error.
    EXPECT_TRUE(d.mediaList.isEmpty());
    EXPECT_EQ(d.currentIndex, 0);
    EXPECT_FALSE(d.conversationID.has_value());
    EXPECT_FALSE(d.restrictToSameMediaType);
    EXPECT_EQ(d.mainWindowId, QStringLiteral("0"));

    // A null mainWindowId counts as absent and leaves the optional empty, whereas a number there
    // is an error (see the next test).
    const auto full = readWindowStart(QStringLiteral(
        R"({"type":"mediaPreview","mediaList":[{"msgId":"a"},{"msgId":"b"}],"currentIndex":1,)"
        R"("conversationID":"c2c_u1","restrictToSameMediaType":true,"mainWindowId":null})"));
    const WindowStart& f = std::get<WindowStart>(full);
    ASSERT_EQ(f.mediaList.size(), 2);
    EXPECT_EQ(f.mediaList.at(1).toMap().value(QStringLiteral("msgId")).toString(), QStringLiteral("b"));
    EXPECT_EQ(f.currentIndex, 1);
    EXPECT_EQ(f.conversationID, QStringLiteral("c2c_u1"));
    EXPECT_TRUE(f.restrictToSameMediaType);
    EXPECT_FALSE(f.mainWindowId.has_value());

    const auto editor = readWindowStart(QStringLiteral(R"({"type":"imageEditor","mainWindowId":"0"})"));
    EXPECT_EQ(std::get<WindowStart>(editor).imagePath, QString());
}

TEST(WindowStartValues, WronglyTypedArgumentsAreErrors) {
    // A field that is present with the wrong type fails the whole start and does not fall back to
    // its default. The index must be a whole number (neither "1" nor 1.5), the media list must be
    // a list of objects, and the flag must be a real boolean, not 1.
    for (const char* args : {R"({"type":"mediaPreview","currentIndex":"1"})", R"({"type":"mediaPreview","currentIndex":1.5})",
                             R"({"type":"mediaPreview","mediaList":[1]})", R"({"type":"mediaPreview","mediaList":{}})",
                             R"({"type":"mediaPreview","restrictToSameMediaType":1})",
                             R"({"type":"settings","mainWindowId":7})", R"({"type":"imageEditor","imagePath":[]})"}) {
        EXPECT_TRUE(std::holds_alternative<WindowStartError>(readWindowStart(QString::fromUtf8(args)))) << args;
    }
}

// Every window lives in this one process: a secondary window's
// "mainWindowId" argument must not replace the main window's own id.
TEST(SecondaryWindowStart, KeepsTheMainWindowIdAndStartsNothingForUnknownKinds) {
    // The reset at the end is skipped when an ASSERT stops a test early, so each test also resets
    // before it begins.
    MultiWindow::instance().resetForTest();
    DesktopWindowManager::instance().resetForTest();
    // The arguments below carry "99", so an overwritten id would show up as a difference from this
    // "0".
    DesktopWindowManager::instance().setMainWindowId(QStringLiteral("0"));
    // The app's own start function is registered, so the window is set up by real code and not by
    // a fake.
    DesktopWindowManager::registerWindowKind(WindowType::imageEditor, startSecondaryWindow);

    auto created = MultiWindow::instance().createWindow(
        QStringLiteral(R"({"type":"imageEditor","mainWindowId":"99","imagePath":"/tmp/x.png"})"));
    const auto editorId = test::run(std::move(created));
    ASSERT_TRUE(editorId.has_value());
    Engine* editor = MultiWindow::instance().engine(*editorId);
    // The id can be there before the window has any content, so the root is read only once the
    // handler has appeared.
    ASSERT_TRUE(test::waitUntil([&] { return editor->methodHandler() != nullptr; }));  // its set-up ran
    EXPECT_EQ(DesktopWindowManager::instance().mainWindowId(), QStringLiteral("0"));
    auto* app = qobject_cast<ImageEditorApp*>(editor->root());
    // qobject_cast gives null both for a missing root and for one of another class, so this covers
    // both before the pointer is used.
    ASSERT_TRUE(app);
    EXPECT_EQ(app->imagePath(), QStringLiteral("/tmp/x.png"));
    EXPECT_EQ(editor->window()->windowTitle(), QStringLiteral("图片编辑"));
    EXPECT_EQ(editor->window()->minimumSize(), QSize(400, 310));

    // A misspelt kind still gets a window and an id; what must stay away is its content.
    auto misspelt = MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"imageEditer","mainWindowId":"0"})"));
    const auto otherId = test::run(std::move(misspelt));
    ASSERT_TRUE(otherId.has_value());
    // Nothing is expected to happen here, so there is no condition to wait for. A few UI turns
    // give a wrongly started set-up the time to show itself.
    for (int turn = 0; turn < 3; ++turn) test::run(nextUiTurn());  // the hub's set-up has run
    EXPECT_EQ(MultiWindow::instance().engine(*otherId)->root(), nullptr);
    EXPECT_FALSE(MultiWindow::instance().engine(*otherId)->isVisible());

    MultiWindow::instance().resetForTest();
    DesktopWindowManager::instance().resetForTest();
}

TEST(SecondaryWindowStart, SettingsWindowRunsItsAppUnderTheFontScale) {
    MultiWindow::instance().resetForTest();
    DesktopWindowManager::instance().resetForTest();
    DesktopWindowManager::instance().setMainWindowId(QStringLiteral("0"));
    DesktopWindowManager::registerWindowKind(WindowType::settings, startSecondaryWindow);

    // The "7" differs from the main window's "0", so the last check proves that the argument was
    // not taken over.
    auto created = MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"settings","mainWindowId":"7"})"));
    const auto id = test::run(std::move(created));
    ASSERT_TRUE(id.has_value());
    Engine* settings = MultiWindow::instance().engine(*id);
    // The root itself is the sign that the set-up ran, unlike in the image editor test, which
    // waits for the method handler.
    ASSERT_TRUE(test::waitUntil([&] { return settings->root() != nullptr; }));
    // The settings app is not the root: the font scale wrapper is, with the app as its child. The
    // image editor above is the root itself.
    auto* wrapper = qobject_cast<FontScaleWrapper*>(settings->root());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(qobject_cast<SettingsApp*>(wrapper->child()), nullptr);
    EXPECT_EQ(settings->window()->windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(settings->window()->minimumSize(), QSize(600, 450));
    // The start also shows the window; one of an unknown kind stays hidden.
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(DesktopWindowManager::instance().mainWindowId(), QStringLiteral("0"));

    MultiWindow::instance().resetForTest();
    DesktopWindowManager::instance().resetForTest();
}

}  // namespace
