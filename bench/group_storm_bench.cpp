// A storm of changes to the group whose chat is open: its owner, on their own
// device, makes 300 changes within 5 s (names, notices and the signed-in
// user's role, in turn) to a group of 200 members, against the chat-service
// core in process. The window holds the conversation list (320 px) beside the
// chat pane (880 × 900) with the group's side panel open, and the client's IM
// listeners run as in the application.
//
// - The UI thread's longest step during the storm and until the window shows
//   the last change (a step: one event the loop hands out, timed at the
//   outermost level; see stepped_app.h), by the clock and by the UI thread's
//   CPU time. Target: under 50 ms. The CPU time of the UI thread's largest
//   shares is printed with the program's output.
// - The resident memory 3 s after the window showed the last change, less
//   the resident memory before the storm. Target: at most 10 MB.
#include "devserver/core/chat_core.h"
#include "devserver/core/group_store.h"
#include "devserver/core/user_store.h"
#include "features/chat/presentation/pages/desktop/chat_banners.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/providers/contacts_state_install.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_state_install.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group.h"
#include "shared/services/page_locations.h"

#include "bench_report.h"
#include "client_world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace velora;
using namespace velora::devserver;

namespace {

constexpr int kMembers = 200;
constexpr int kChanges = 300;
constexpr int kStormMs = 5000;
constexpr double kStepLimitMs = 50;
constexpr double kMemoryLimitMb = 10;
constexpr qint64 kSettleMs = 3000;
const QString kOwner = QStringLiteral("bob");
const QString kGroup = QStringLiteral("storm");
const QString kGroupChat = QStringLiteral("group_storm");

using bench::SteppedApp;
using bench::until;

QString nameOf(int change) { return QStringLiteral("风暴群 %1").arg(change); }
QString noticeOf(int change) {
    return QStringLiteral("第 %1 版群公告：请大家注意。\n每周五下午三点例会，地点 3 楼会议室。").arg(change) +
           QStringLiteral(" 更多说明。").repeated(20);
}

// Change i: a name, a notice or the signed-in user's role, in turn.
enum class Kind { Name, Notice, Role };
Kind kindOf(int change) { return static_cast<Kind>(change % 3); }

struct World : bench::ClientWorld {
    World()
        : ClientWorld({kOwner}, {}, seed, [](ProviderContainer* container) {
              installContactsState(container);
              installGroupsState(container);
              installGroupPages();
          }) {
        // The group's chat comes with a message from its owner.
        if (!sends(QStringLiteral("欢迎"), QString(), kGroup) || !showWindow()) return;
        router->push(chatLocation(kGroupChat));
        if (!until([this] { return page() && page()->messageList()->model()->messageCount() > 0; })) {
            fail(QStringLiteral("the group's chat never showed"));
            return;
        }
        page()->showMoreOptions();
        if (!until([this] { return panel() && panel()->isVisible() && panel()->body() == QStringLiteral("content"); }))
            fail(QStringLiteral("the group's panel never showed its content"));
    }

    // alice, the owner and further members, all in the group.
    static bool seed(ChatCore& core) {
        UserStore users(core);
        GroupStore groups(core);
        GroupRecord group;
        group.groupID = kGroup;
        group.groupType = QStringLiteral("Work");
        group.name = QStringLiteral("风暴群");
        group.owner = kOwner;
        group.createTime = 1'700'000'000;
        group.addOpt = QStringLiteral("approval");
        if (!groups.insertGroup(group)) return false;
        for (int i = 0; i < kMembers; ++i) {
            const QString id = i == 0 ? kAlice : (i == 1 ? kOwner : QStringLiteral("member%1").arg(i, 3, 10, QLatin1Char('0')));
            const QString nick = i == 0 ? QStringLiteral("Alice") : (i == 1 ? QStringLiteral("Bob") : QStringLiteral("成员 %1").arg(i));
            if (!users.upsert({id, nick, {}, {}, 0, {}})) return false;
            MemberRecord member;
            member.groupID = kGroup;
            member.userID = id;
            member.role = i == 1 ? SDK_GROUP_MEMBER_ROLE_SUPER : SDK_GROUP_MEMBER_ROLE_MEMBER;
            member.joinTime = 1'700'000'000 + i;
            if (!groups.saveMember(member)) return false;
        }
        return true;
    }

    DesktopGroupDetailPage* panel() const { return page() ? page()->findChild<DesktopGroupDetailPage*>() : nullptr; }

    // The owner's changes on their way.
    std::vector<QCoro::Task<SdkCode>> running;

    // Change i by the owner's device; its answer is not awaited.
    void change(int i) {
        switch (kindOf(i)) {
        case Kind::Name:
        case Kind::Notice: {
            SdkGroupInfoPatch patch;
            patch.groupID = kGroup;
            if (kindOf(i) == Kind::Name) patch.groupName = nameOf(i);
            else patch.notification = noticeOf(i);
            running.push_back(peer()->groups().setGroupInfo(patch));
            break;
        }
        case Kind::Role:
            running.push_back(peer()->groups().setGroupMemberRole(
                kGroup, kAlice, (i / 3) % 2 == 0 ? SDK_GROUP_MEMBER_ROLE_ADMIN : SDK_GROUP_MEMBER_ROLE_MEMBER));
            break;
        }
    }

    // The window shows the storm's last change of each kind: the group's name
    // in the chat's title, its notice in the chat's banner, and the panel
    // with the signed-in user's final role; every tip is in the chat.
    bool showsLastChanges(int tipsBefore) const {
        DesktopChatPage* p = page();
        DesktopGroupDetailPage* g = panel();
        if (!p || !g || g->body() != QStringLiteral("content")) return false;
        int lastName = kChanges - 1;
        while (kindOf(lastName) != Kind::Name) --lastName;
        int lastNotice = kChanges - 1;
        while (kindOf(lastNotice) != Kind::Notice) --lastNotice;
        const GroupDetailState& detail = container->read(groupDetailProvider, kGroup)->state();
        const auto* banners = p->findChild<ChatBannersRow*>();
        const auto* title = p->findChild<QLabel*>(QStringLiteral("chatTitle"));
        return detail.group && detail.group->groupName == nameOf(lastName) &&
               detail.group->notification == noticeOf(lastNotice) && banners &&
               banners->noticeText()->fullText() == noticeOf(lastNotice).simplified() &&
               title && title->text().startsWith(nameOf(lastName)) &&
               p->messageList()->model()->messageCount() >= tipsBefore + kChanges;
    }
};

void idle(qint64 ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::useRunFolders(home);
    SteppedApp application(argc, argv);
    const std::string stepWhat = "the UI thread's longest step: 300 changes in 5 s (names, notices, roles) to the open "
                                 "group chat of 200 members, its panel open";
    const std::string memoryWhat = "resident memory 3 s after the 300 group changes showed, less before them";
    World w;
    if (!w.failure.isEmpty()) {
        bench::printFailedFigure(stepWhat, kStepLimitMs, false, "ms", w.failure.toStdString());
        bench::printFailedFigure(stepWhat + ", by CPU time", kStepLimitMs, false, "ms", w.failure.toStdString());
        bench::printFailedFigure(memoryWhat, kMemoryLimitMb, true, "MB", w.failure.toStdString());
        return 1;
    }
    idle(1000);
    const int tipsBefore = w.page()->messageList()->model()->messageCount();
    const double before = bench::residentMb();

    application.reset();
    application.setMeasuring(true);
    int made = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(kStormMs / kChanges);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (made < kChanges) w.change(made++);
        if (made == kChanges) pace.stop();
    });
    QElapsedTimer storm;
    storm.start();
    pace.start();
    const bool shown = until([&] { return made == kChanges && w.showsLastChanges(tipsBefore); }, 120000);
    const double shownAfterMs = double(storm.elapsed());
    application.step("the window's paint", [&w] { w.window->repaint(); });
    std::printf("the UI thread's CPU time during the storm, by receiver:\n");
    application.printShares(stdout, 12);
    const bench::Phase phase = bench::endPhase(application);
    application.setMeasuring(false);
    idle(kSettleMs);
    const double after = bench::residentMb();

    std::printf("storm: %d changes made, %d steps, longest %.2f ms (event type %d to %s), longest by CPU time %.2f ms; "
                "the last change showed %.0f ms after the first was made\n",
                made, phase.steps, phase.longestMs, phase.longestType, phase.longestReceiver, phase.longestCpuMs,
                shownAfterMs);
    std::printf("resident memory: %.1f MB before, %.1f MB after\n", before, after);
    if (!shown) {
        if (w.page())
            std::fprintf(stderr, "chat rows: %d (before %d)\n", w.page()->messageList()->model()->messageCount(), tipsBefore);
        bench::printFailedFigure(stepWhat, kStepLimitMs, false, "ms", "the window never showed the last changes");
        bench::printFailedFigure(stepWhat + ", by CPU time", kStepLimitMs, false, "ms",
                                 "the window never showed the last changes");
        bench::printFailedFigure(memoryWhat, kMemoryLimitMb, true, "MB", "the window never showed the last changes");
        return 1;
    }
    bench::printFigure(stepWhat, phase.longestMs, "ms", kStepLimitMs);
    // The same by the UI thread's own CPU time, which other programs on a
    // busy machine do not stretch.
    bench::printFigure(stepWhat + ", by CPU time", phase.longestCpuMs, "ms", kStepLimitMs);
    bench::printFigure(memoryWhat, after - before, "MB", kMemoryLimitMb, true);
    return velora::bench::exitStatus();
}
