/*
 * Exercises two ways in which outside input reaches the desktop chat page: files dropped or pasted
 * on it, and the member picker opened by typing an at sign. Paths go through the page's checks
 * into its list of pending files, and the panel of cards and the input bar are then read to see
 * that they follow that list. For mentions, the dialog is first tested alone for its rows, search
 * and results, then through the page, where a choice ends up both in the input text and in the
 * list of mentioned ids. The page works asynchronously, so the tests poll with waitUntil before
 * they look for a widget.
 */
#include "chat_page_fixture.h"
#include "picture_kinds.h"

#include "features/chat/presentation/pages/desktop/at_member_dialog.h"
#include "features/chat/presentation/pages/desktop/drop_files_view.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "shared/utils/toast_utils.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// The QFile closes when it leaves scope, so the bytes are on disk before the caller uses the
// returned path.
QString touch(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes = "12345") {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}


// An omitted remark is nullopt, not an empty string, so "no remark set" stays distinct from a
// blank one.
GroupMember member(const QString& id, const QString& nick, const QString& card = {},
                   std::optional<QString> remark = std::nullopt, GroupRoleType role = GroupRoleType::member) {
    GroupMember m;
    m.userID = id;
    m.nickName = nick;
    m.nameCard = card;
    m.remark = std::move(remark);
    m.role = role;
    return m;
}

// Reads the rows in display order. After a search, rows() holds just the matches, so an empty
// result means nothing is listed. Each row must own an atMemberTitle label, as the pointer is used
// unchecked.
QStringList titles(const AtMemberDialog& dialog) {
    QStringList out;
    for (QWidget* row : dialog.rows()) out << row->findChild<QLabel*>(QStringLiteral("atMemberTitle"))->text();
    return out;
}

}  // namespace

TEST(FilePreviewData, SizesAndTypes) {
    // Units change at powers of 1024: 1023 is the last size in bytes, 1536 / 1024 gives 1.5 KB,
    // and 1024 cubed is exactly 1.0 GB.
    EXPECT_EQ((FilePreviewData{{}, {}, 1023, {}, {}}.displaySize()), QStringLiteral("1023 B"));
    EXPECT_EQ((FilePreviewData{{}, {}, 1536, {}, {}}.displaySize()), QStringLiteral("1.5 KB"));
    EXPECT_EQ((FilePreviewData{{}, {}, 1073741824, {}, {}}.displaySize()), QStringLiteral("1.0 GB"));
    // The suffix is matched without regard to case, and a name with an unlisted suffix or none at
    // all falls back to "file".
    EXPECT_EQ(FilePreviewData::typeOfName(QStringLiteral("A.JPG")), QStringLiteral("image"));
    EXPECT_EQ(FilePreviewData::typeOfName(QStringLiteral("clip.webm")), QStringLiteral("video"));
    EXPECT_EQ(FilePreviewData::typeOfName(QStringLiteral("notes.txt")), QStringLiteral("file"));
    EXPECT_EQ(FilePreviewData::typeOfName(QStringLiteral("README")), QStringLiteral("file"));
}

TEST_F(ChatPageTest, DroppedFilesAreCheckedAndShownAsCardsByType) {
    QTemporaryDir dir;
    const QString image = touch(dir, QStringLiteral("A.JPG"), test::pictureOf("jpeg", QSize(8, 8), QColor(Qt::darkCyan)));
    // This holds just the five bytes "12345" yet must be classed as a video, so the type comes
    // from the name and not from the content.
    const QString video = touch(dir, QStringLiteral("clip.webm"));
    const QString text = touch(dir, QStringLiteral("notes.txt"));
    const QString refused = touch(dir, QStringLiteral("x.BAT"));
    // The name is nothing but a dot and letters. It must be accepted as a plain file, although
    // x.BAT is refused.
    const QString dotOnly = touch(dir, QStringLiteral(".bat"));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));

    // Seven paths go in and four come out in the order given. The folder, the refused x.BAT and
    // vanished.txt, which was never created, drop out without stopping the paths after them.
    run(p->addDroppedPaths({image, dir.filePath(QStringLiteral("folder")), video, refused,
                            dir.filePath(QStringLiteral("vanished.txt")), text, dotOnly}));
    EXPECT_EQ(ToastUtils::currentText(p), QStringLiteral("不支持的文件类型: bat"));
    QStringList kinds;
    for (const FilePreviewData& f : p->droppedFiles()) kinds << f.name + QLatin1Char(':') + f.type;
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("A.JPG:image"), QStringLiteral("clip.webm:video"),
                                  QStringLiteral("notes.txt:file"), QStringLiteral(".bat:file")}));
    DropFilesPanel* panel = p->dropFilesPanel();
    // isVisibleTo asks whether the panel would show if its window did, so the answer does not
    // depend on the window being on screen.
    ASSERT_TRUE(waitUntil([panel]() { return panel->isVisibleTo(panel->window()); }));
    EXPECT_EQ(panel->header()->text(), QStringLiteral("待发送文件 (4)"));
    EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("dropFileCard_video")));
    EXPECT_TRUE(p->inputBar()->params().hasPendingFiles());

    // A pasted file passes the same checks.
    run(p->addPastedFile({refused, QStringLiteral("x.BAT"), 5, QStringLiteral("file"), {}}));
    run(p->addPastedFile({dir.filePath(QStringLiteral("folder")), QStringLiteral("folder"), 0,
                          QStringLiteral("file"), {}}));
    // Still four: neither the refused suffix nor the folder was added.
    EXPECT_EQ(p->droppedFiles().size(), 4);

    // The first card's remove control, then the panel's clear control.
    panel->findChild<QToolButton*>(QStringLiteral("dropFileRemove"))->click();
    EXPECT_EQ(p->droppedFiles().size(), 3);
    // The removed card was A.JPG, so the second file has moved to the front.
    EXPECT_EQ(p->droppedFiles().first().name, QStringLiteral("clip.webm"));
    panel->findChild<QToolButton*>(QStringLiteral("chatDropFilesClear"))->click();
    EXPECT_TRUE(p->droppedFiles().isEmpty());
    EXPECT_FALSE(panel->isVisibleTo(panel->window()));
}

TEST(AtMemberDialogTest, SearchRowsAndChoices) {
    QWidget window;
    window.resize(600, 800);
    // Each member reaches its title by another route: the remark "anna" wins over the nickname
    // "Zed", "Jo" is a plain nickname, "Card Li" wins over "Li", and u4 has nothing but its id.
    const QList<GroupMember> members{
        member(QStringLiteral("u1"), QStringLiteral("Zed"), {}, QStringLiteral("anna"), GroupRoleType::owner),
        member(QStringLiteral("joann2"), QStringLiteral("Jo"), {}, {}, GroupRoleType::admin),
        member(QStringLiteral("u3"), QStringLiteral("Li"), QStringLiteral("Card Li")),
        member(QStringLiteral("u4"), QString())};
    AtMemberDialog dialog(&window, members, true);
    EXPECT_EQ(titles(dialog), (QStringList{QStringLiteral("所有人"), QStringLiteral("anna"), QStringLiteral("Jo"),
                                           QStringLiteral("Card Li"), QStringLiteral("u4")}));
    QStringList subtitles;
    for (auto* label : dialog.findChildren<QLabel*>(QStringLiteral("atMemberSubtitle"))) subtitles << label->text();
    EXPECT_TRUE(subtitles.contains(QStringLiteral("群主")) && subtitles.contains(QStringLiteral("管理员")) &&
                subtitles.contains(QStringLiteral("@群组所有成员")));

    // "ANN" matches "anna" by remark and "joann2" by id, whatever the case, though that second row
    // is titled "Jo".
    dialog.searchBox()->setText(QStringLiteral("ANN"));
    EXPECT_EQ(titles(dialog), (QStringList{QStringLiteral("所有人"), QStringLiteral("anna"), QStringLiteral("Jo")}));
    dialog.searchBox()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(titles(dialog).isEmpty()) << "no match hides everybody's row too";
    // isHidden reads the label's own flag, which works here although the window is never shown.
    EXPECT_FALSE(dialog.emptyNotice()->isHidden());
    EXPECT_TRUE(dialog.emptyNotice()->text().contains(QStringLiteral("没有找到匹配的成员")));

    // The result carries the nickname "Li", not the "Card Li" that the row displays. Without a
    // nickname the display name stays empty and is not filled with the id.
    EXPECT_EQ(AtMemberResult::of(members[2]), (AtMemberResult{QStringLiteral("Li"), QStringLiteral("u3"), false}));
    EXPECT_EQ(AtMemberResult::of(members[3]).displayName, QString());

    AtMemberDialog plain(&window, members, false);
    EXPECT_FALSE(titles(plain).contains(QStringLiteral("所有人")));
}

TEST_F(ChatPageTest, PickingAMemberWithoutNicknameWritesTheIdAndMentionsThem) {
    const QString group = addGroup(QStringLiteral("g2"), SDK_GROUP_MEMBER_ROLE_SUPER);
    DesktopChatPage* p = open(group);
    ASSERT_TRUE(settled(p));
    p->handleAtInput();
    AtMemberDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&]() { return (dialog = p->window()->findChild<AtMemberDialog*>()) != nullptr; }));
    EXPECT_TRUE(titles(*dialog).contains(QStringLiteral("所有人"))) << "alice owns the group";
    // An empty display name, as AtMemberResult::of gives for a member without nickname. The page
    // has to fall back to the id "bob" for the text.
    dialog->choose({QString(), QStringLiteral("bob"), false});
    ASSERT_TRUE(waitUntil([p]() { return !p->atUserIds().isEmpty(); }));
    EXPECT_EQ(p->atUserIds(), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("bob"));
}

TEST_F(ChatPageTest, AnAtTypedWhileTheMembersStillLoadWaitsForThemBeforeThePickerOpens) {
    const QString group = addGroup(QStringLiteral("g3"), SDK_GROUP_MEMBER_ROLE_SUPER);
    // The hold is set before the page opens, so that the member request made on opening is caught.
    auto held = holdAlice({QStringLiteral("group.getMemberList")});
    DesktopChatPage* p = open(group);
    ASSERT_TRUE(p);
    // Until a request is really held, the missing picker below would prove nothing about waiting.
    ASSERT_TRUE(waitUntil([&]() { return held->heldCount(QStringLiteral("group.getMemberList")) > 0; }));
    p->handleAtInput();
    // Gives a picker that opened too early the chance to appear before its absence is checked.
    drainEvents();
    EXPECT_EQ(p->window()->findChild<AtMemberDialog*>(), nullptr) << "no picker while the members are on their way";
    // Clearing the names first lets new requests pass; release() then lets go of those already
    // caught.
    held->hold.clear();
    held->release();
    AtMemberDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&]() { return (dialog = p->window()->findChild<AtMemberDialog*>()) != nullptr; }));
    // A single row could be the one for everybody alone, so more than one shows that members have
    // arrived.
    EXPECT_GT(titles(*dialog).size(), 1) << titles(*dialog).join(',').toStdString();
}

}  // namespace velora::test
