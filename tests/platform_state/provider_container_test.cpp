/*
 * Checks how a container creates, shares, watches and discards state holders. Providers and
 * families are constant descriptions with a factory; reading or watching one through a container
 * makes the holder on first use, and families keep one per key. Invalidation takes a holder out of
 * the container at once but deletes it later through the event loop, so tests use QPointer to see
 * the real end and flushDeletes to bring it about. Options decide whether a holder outlives its
 * watchers and whether signing out discards it.
 */
#include "platform/state/provider_container.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

namespace velora {
namespace {

struct ItemState {
    QString key;
    int value = 0;
    bool operator==(const ItemState&) const = default;
};

// Shared by all tests here, so a test that checks it must set it to zero first.
int created = 0;

class ItemNotifier : public Notifier<ItemState> {
public:
    explicit ItemNotifier(QString key) : Notifier<ItemState>(ItemState{std::move(key), 0}) { ++created; }
    void set(int v) {
        auto next = state();
        next.value = v;
        setState(std::move(next));
    }
};

// A holder that discards itself from inside one of its own operations.
class SelfResetting : public Notifier<ItemState> {
public:
    explicit SelfResetting(ProviderContainer& c) : container_(c) {}
    void reset();

private:
    ProviderContainer& container_;
};

const Provider<ItemNotifier> singleProvider{QStringLiteral("singleProvider"),
                                            [](ProviderContainer&) { return new ItemNotifier(QString()); }};
const ProviderFamily<ItemNotifier> itemFamily{
    QStringLiteral("itemFamily"), [](ProviderContainer&, const QString& key) { return new ItemNotifier(key); }};
// With keepAlive off, a holder goes once its last watcher leaves, or soon after a read that nobody
// follows with a watch.
const ProviderFamily<ItemNotifier> autoFamily{
    QStringLiteral("autoFamily"), [](ProviderContainer&, const QString& key) { return new ItemNotifier(key); },
    {.keepAlive = false}};
const Provider<ItemNotifier> sessionProvider{QStringLiteral("sessionProvider"),
                                             [](ProviderContainer&) { return new ItemNotifier(QString()); },
                                             {.resetOnSignOut = true}};
const ProviderFamily<ItemNotifier> sessionFamily{
    QStringLiteral("sessionFamily"), [](ProviderContainer&, const QString& key) { return new ItemNotifier(key); },
    {.resetOnSignOut = true}};
const Provider<SelfResetting> selfResetting{QStringLiteral("selfResetting"),
                                            [](ProviderContainer& c) { return new SelfResetting(c); }};

// Defined down here because it names the `selfResetting` provider, which itself needs the complete
// class.
void SelfResetting::reset() {
    container_.invalidate(selfResetting);
    setState(ItemState{QStringLiteral("after"), 1});  // still safe: deletion waits for the event loop
}

// Delivers only the pending deleteLater requests, for all objects, and leaves other queued events
// alone. Ordinary sendPostedEvents calls may hold such deletions back.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(ProviderContainerTest, SingleHolderIsCreatedOnFirstReadAndShared) {
    ProviderContainer c;
    created = 0;
    EXPECT_FALSE(c.exists(singleProvider));
    ItemNotifier* a = c.read(singleProvider);
    ItemNotifier* b = c.read(singleProvider);
    EXPECT_EQ(a, b);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(c.exists(singleProvider));
    // Being the parent makes the container the owner: under Qt's rules its destruction deletes the
    // holder too.
    EXPECT_EQ(a->parent(), &c);
}

TEST(ProviderContainerTest, FamilyMembersAreSeparateAndInvalidationRecreatesThemFresh) {
    ProviderContainer c;
    ItemNotifier* a = c.read(itemFamily, QStringLiteral("a"));
    ItemNotifier* b = c.read(itemFamily, QStringLiteral("b"));
    ASSERT_NE(a, b);
    a->set(5);
    b->set(7);
    EXPECT_EQ(c.read(itemFamily, QStringLiteral("a"))->state().value, 5);
    EXPECT_EQ(b->state(), (ItemState{QStringLiteral("b"), 7}));
    EXPECT_EQ(c.keys(itemFamily), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    QPointer<ItemNotifier> oldA = a;
    c.invalidate(itemFamily, QStringLiteral("a"));
    EXPECT_FALSE(c.exists(itemFamily, QStringLiteral("a")));
    ItemNotifier* freshA = c.read(itemFamily, QStringLiteral("a"));
    // The old holder is still allocated at this point, as its deletion is pending, so the new one
    // can't happen to get the same address and the comparison is reliable.
    EXPECT_NE(freshA, oldA.data());
    EXPECT_EQ(freshA->state(), (ItemState{QStringLiteral("a"), 0}));
    EXPECT_EQ(c.read(itemFamily, QStringLiteral("b")), b);  // the other member is untouched
    flushDeletes();
    EXPECT_TRUE(oldA.isNull());

    c.invalidate(itemFamily);  // the whole family
    EXPECT_TRUE(c.keys(itemFamily).isEmpty());
    // The value is 0 and no longer 7, so this is a new holder and not the old one found again.
    EXPECT_EQ(c.read(itemFamily, QStringLiteral("b"))->state().value, 0);
}

TEST(ProviderContainerTest, WatchersFollowChangesAndTheFreshHolderAfterInvalidation) {
    ProviderContainer c;
    auto watcher = std::make_unique<QObject>();
    std::vector<std::pair<ItemNotifier*, int>> calls;
    // Returns the current holder without calling back; the first call comes from set(3) below.
    ItemNotifier* first = c.watch(itemFamily, QStringLiteral("k"), watcher.get(),
                                  [&](ItemNotifier* n) { calls.emplace_back(n, n->state().value); });
    first->set(3);
    first->set(3);  // no change, no call
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(first, 3));

    // Because the key is being watched, the replacement is made right away and passed to the
    // watcher with its starting value 0, without a read to ask for it.
    c.invalidate(itemFamily, QStringLiteral("k"));
    ASSERT_EQ(calls.size(), 2u);
    ItemNotifier* second = calls[1].first;
    EXPECT_NE(second, first);
    EXPECT_EQ(calls[1].second, 0);
    EXPECT_EQ(c.read(itemFamily, QStringLiteral("k")), second);

    // Still valid to call, since no event loop has run to delete it. Its changes must no longer
    // reach the watcher, so the next recorded call is the 4 from the new holder.
    first->set(9);  // the discarded holder reaches nobody
    second->set(4);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], std::make_pair(second, 4));

    // Destroying the watcher is enough to end the subscription; no unwatch is needed.
    watcher.reset();
    second->set(5);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_TRUE(c.exists(itemFamily, QStringLiteral("k")));  // keep-alive outlives its watchers
}

TEST(ProviderContainerTest, AutoDisposedHoldersEndWhenNothingWatchesThem) {
    ProviderContainer c;
    auto w1 = std::make_unique<QObject>();
    auto w2 = std::make_unique<QObject>();
    // An empty callback still counts as watching and keeps the holder alive.
    QPointer<ItemNotifier> watched = c.watch(autoFamily, QStringLiteral("x"), w1.get(), {});
    c.watch(autoFamily, QStringLiteral("x"), w2.get(), {});
    // The two watchers leave in different ways, one by being destroyed and one by unwatch. The
    // holder stays after the first and goes with the second.
    w1.reset();
    EXPECT_TRUE(c.exists(autoFamily, QStringLiteral("x")));
    c.unwatch(autoFamily, QStringLiteral("x"), w2.get());
    EXPECT_FALSE(c.exists(autoFamily, QStringLiteral("x")));
    flushDeletes();
    EXPECT_TRUE(watched.isNull());

    // Only read, never watched: it lasts until the events queued now are handled.
    QPointer<ItemNotifier> readOnly = c.read(autoFamily, QStringLiteral("y"));
    EXPECT_TRUE(c.exists(autoFamily, QStringLiteral("y")));
    EXPECT_TRUE(test::waitUntil([&] { return readOnly.isNull(); }));
    EXPECT_FALSE(c.exists(autoFamily, QStringLiteral("y")));

    // Read, then watched before the loop turns: it stays.
    QObject w3;
    c.read(autoFamily, QStringLiteral("z"));
    // No event is handled between the read and this watch, so the pending disposal finds a watcher
    // and spares the holder.
    c.watch(autoFamily, QStringLiteral("z"), &w3, {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.exists(autoFamily, QStringLiteral("z")));
}

TEST(ProviderContainerTest, SignOutResetsOnlyTheHoldersMarkedForIt) {
    ProviderContainer c;
    c.read(singleProvider)->set(1);
    c.read(sessionProvider)->set(2);
    c.read(sessionFamily, QStringLiteral("a"))->set(3);
    c.read(sessionFamily, QStringLiteral("b"))->set(4);

    c.resetForSignOut();
    EXPECT_EQ(c.read(singleProvider)->state().value, 1);
    // Asked before any new read, because a read would create the member again. The single session
    // holder is read instead and shows a fresh 0 in place of 2.
    EXPECT_FALSE(c.exists(sessionFamily, QStringLiteral("a")));
    EXPECT_FALSE(c.exists(sessionFamily, QStringLiteral("b")));
    EXPECT_EQ(c.read(sessionProvider)->state().value, 0);
}

TEST(ProviderContainerTest, AHolderMayInvalidateItselfFromItsOwnOperation) {
    ProviderContainer c;
    QPointer<SelfResetting> old = c.read(selfResetting);
    old->reset();
    // The object is discarded but not yet deleted, which is what let reset() go on using its
    // members after invalidating itself.
    EXPECT_FALSE(old.isNull());
    EXPECT_NE(c.read(selfResetting), old.data());
    flushDeletes();
    EXPECT_TRUE(old.isNull());
}

TEST(ProviderContainerTest, ContainersAreSeparateAndFoundFromTheirWindow) {
    QWidget window;
    auto* container = new ProviderContainer(&window);
    // An extra widget lies between this one and the window, so the lookup has to climb more than
    // one parent.
    auto* inner = new QWidget(new QWidget(&window));
    EXPECT_EQ(ProviderContainer::of(inner), container);
    QWidget stray;
    EXPECT_EQ(ProviderContainer::of(&stray), nullptr);

    ProviderContainer other;
    EXPECT_NE(other.read(singleProvider), container->read(singleProvider));
}

TEST(ProviderContainerTest, RootReferenceIsClearedWhenItsContainerEnds) {
    // Relies on no earlier test in the process leaving a root container set.
    EXPECT_EQ(ProviderContainer::root(), nullptr);
    {
        ProviderContainer c;
        ProviderContainer::setRoot(&c);
        EXPECT_EQ(ProviderContainer::root(), &c);
    }
    EXPECT_EQ(ProviderContainer::root(), nullptr);
}

TEST(ProviderContainerTest, EndingContainerDeletesItsHoldersAndLeavesWatchersAlone) {
    // Declared outside the block so that it outlives the container, whose end must not depend on
    // watchers leaving first.
    QObject watcher;
    QPointer<ItemNotifier> holder;
    {
        ProviderContainer c;
        holder = c.watch(itemFamily, QStringLiteral("k"), &watcher, [](ItemNotifier*) {});
    }
    // Gone without flushDeletes: the container's end deletes its holders directly.
    EXPECT_TRUE(holder.isNull());
}

}  // namespace
}  // namespace velora
