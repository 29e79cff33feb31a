// Screenshots of the chat page on a real display: a one-to-one chat, a group
// chat with its member count and the sidebar open, a custom background and
// the all-muted notice. Not a test: run it under Xvfb and look at the pictures.
//
//   VELORA_SHOTS_DIR=<out-dir> QT_QPA_PLATFORM=xcb \
//     xvfb-run -s "-screen 0 1280x800x24" <build>/tests/chat_page/chat_page_screenshots
#include "chat_page_fixture.h"

#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/settings/presentation/providers/chat_background_provider.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace velora::test {
namespace {

class ChatPageShots : public ChatPageTest {
protected:
    void shoot(const QString& name) {
        QWidget* view = router_->view();
        view->show();
        view->raise();
        for (int i = 0; i < 10; ++i) {
            drainEvents();
            QTest::qWait(50);
        }
        const QString dir = qEnvironmentVariable("VELORA_SHOTS_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
        const bool ok = view->grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        EXPECT_TRUE(ok);
    }
    void waitForMembers(const QString& groupID) {
        ASSERT_TRUE(waitUntil([&]() {
            return container_->read(groupMembersProvider, groupID)->state().myMemberInfo.has_value();
        }));
    }
};

TEST_F(ChatPageShots, Screenshots) {
    ASSERT_TRUE(settled(open(QStringLiteral("c2c_bob"))));
    shoot(QStringLiteral("chat_one_to_one"));

    DesktopChatPage* group = open(addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_SUPER));
    ASSERT_TRUE(group && settled(group));
    waitForMembers(QStringLiteral("g1"));
    group->showMoreOptions();
    shoot(QStringLiteral("chat_group_sidebar_open"));

    const QString picture = QDir(QDir::tempPath()).filePath(QStringLiteral("chat_page_custom_bg.png"));
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, QColor(0xBF, 0xE3, 0xF5));
    gradient.setColorAt(1, QColor(0xF8, 0xD7, 0xE8));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    ASSERT_TRUE(image.save(picture));
    ChatBackgroundState custom;
    custom.type = ChatBackgroundType::custom;
    custom.path = picture;
    container_->read(chatBackgroundProvider)->setState(custom);
    ASSERT_TRUE(settled(open(QStringLiteral("c2c_carol"))));
    shoot(QStringLiteral("chat_custom_background"));
    container_->read(chatBackgroundProvider)->setState(ChatBackgroundState{});

    DesktopChatPage* muted = open(addGroup(QStringLiteral("g2"), SDK_GROUP_MEMBER_ROLE_MEMBER, true));
    ASSERT_TRUE(muted && settled(muted));
    waitForMembers(QStringLiteral("g2"));
    shoot(QStringLiteral("chat_all_muted"));
}

}  // namespace
}  // namespace velora::test
