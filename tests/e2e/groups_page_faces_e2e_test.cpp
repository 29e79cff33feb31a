// A peer who adds me to forty groups whose faces trickle (a download wanted
// runs until its time is out) holds back no face in view: the 群聊 page asks
// only for the faces of the rows it shows, so that another group's new face,
// in view, is asked of its host at once and shows.
#include "e2e_fixture.h"
#include "hostile_media_server.h"
#include "test_images.h"

#include "app/contacts_column/contacts_list_model.h"
#include "features/contacts/presentation/pages/desktop_groups_page.h"
#include "shared/media/media_limits.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/network_image_cache.h"

#include <QElapsedTimer>
#include <QScrollArea>

namespace velora::test {
namespace {

class GroupsPageFacesE2E : public ClientE2ETest {
protected:
    // Groups whose faces come at once, listed first: more than the page shows.
    static constexpr int kQuiet = 16;
    static constexpr int kTrickling = 40;
    // How long the new face may wait to be asked of its host: a busy
    // machine's slack, a fraction of the time a download wanted runs.
    static constexpr std::chrono::milliseconds kNewFaceBound = kMaxPictureFetchTime / 4;

    static QString quietGroup(int i) { return QStringLiteral("320000%1").arg(i + 1, 2, 10, QLatin1Char('0')); }
    static QString tricklingGroup(int i) { return QStringLiteral("330000%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

    // Whether some part of the group's row lies in the list's view.
    static bool inView(DesktopGroupsPage* page, const QString& groupID) {
        auto* list = page->findChild<QScrollArea*>(QStringLiteral("groupsList"));
        QWidget* row = groupsPageRow(page, groupID);
        if (!list || !row || !row->isVisible()) return false;
        const QRect shown(row->mapTo(list->viewport(), QPoint()), row->size());
        return shown.intersects(list->viewport()->rect());
    }

};

TEST_F(GroupsPageFacesE2E, e2eFortyGroupsOfTricklingFacesOutOfViewHoldBackNoNewFaceInView) {
    KeptAliveMediaServer quietFaces(pngBytes(Qt::darkCyan, QSize(40, 40)), loopbackHost(0));
    TricklingMediaServer tricklingFaces(16, std::chrono::milliseconds(20), loopbackHost(1));
    KeptAliveMediaServer newFace(pngBytes(Qt::darkMagenta, QSize(40, 40)), loopbackHost(2));
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());

    // ---- The friend adds me to his groups: first those whose faces come
    // at once, then forty whose faces trickle, where he writes; the first
    // has no face yet.
    ASSERT_NO_FATAL_FAILURE(friendsGroupWithMe(quietGroup(0), demo.me, QString(), false));
    for (int i = 1; i < kQuiet; ++i)
        ASSERT_NO_FATAL_FAILURE(
            friendsGroupWithMe(quietGroup(i), demo.me, quietFaces.url(QStringLiteral("/face%1.png").arg(i)), false));
    for (int i = 0; i < kTrickling; ++i)
        ASSERT_NO_FATAL_FAILURE(
            friendsGroupWithMe(tricklingGroup(i), demo.me, tricklingFaces.url(QStringLiteral("/face%1.jpg").arg(i))));

    // The conversation list shows the newest groups: their faces download.
    ASSERT_TRUE(waitUntil([&] { return tricklingFaces.openConnections() == NetworkImageCache::kMaxRunningDownloads; },
                          kStepMs))
        << tricklingFaces.openConnections() << " trickling faces download";

    // ---- The contacts tab, its "群聊" entry: the page lists every group.
    DesktopGroupsPage* page = openGroupsPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return groupsPageRow(page, tricklingGroup(kTrickling - 1)) && inView(page, quietGroup(0)); },
                          kStepMs));
    // The quiet groups fill the view: every trickling face lies below it.
    ASSERT_FALSE(inView(page, tricklingGroup(0))) << "the page shows a trickling face: the view outgrew the test";
    snapshot(QStringLiteral("groups-page-faces-1-listed"));

    // ---- The friend gives the first group a face; "刷新" shows it.
    SdkGroupInfoPatch patch;
    patch.groupID = quietGroup(0);
    patch.faceUrl = newFace.url(QStringLiteral("/new.png"));
    ASSERT_EQ(run(other->sdk()->groups().setGroupInfo(patch)).code, 0);
    QElapsedTimer since;
    since.start();
    clickOn(buttonNamed(page, QStringLiteral("groupsRefresh")));
    const bool asked = waitUntil([&] { return newFace.requests() > 0; }, int(kNewFaceBound.count()));
    EXPECT_TRUE(asked) << "the new face was not asked for within " << kNewFaceBound.count() << " ms; "
                       << tricklingFaces.requests() << " trickling faces asked";
    // The faces in view show, the new one among them.
    ASSERT_TRUE(waitUntil([&] {
        return groupsPageFace(page, quietGroup(0)) == CachedNetworkImage::Status::Loaded &&
               groupsPageFace(page, quietGroup(1)) == CachedNetworkImage::Status::Loaded;
    }, kStepMs)) << "asked " << (asked ? since.elapsed() : -1) << " ms after 刷新";
    snapshot(QStringLiteral("groups-page-faces-2-new-face"));
    // No row out of view downloads its face.
    EXPECT_TRUE(waitUntil([&] { return tricklingFaces.openConnections() == 0; }, kStepMs))
        << tricklingFaces.openConnections() << " trickling faces still download";
}

}  // namespace
}  // namespace velora::test
