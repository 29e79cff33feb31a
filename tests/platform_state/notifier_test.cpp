/*
 * Checks when a notifier announces a change. A small state struct is replaced as a whole or edited
 * in place, and a QSignalSpy on `changed` counts the announcements. Whether a new state counts as
 * a change depends on its operator==, and a state type without one is announced on each set.
 */
#include "platform/state/notifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

namespace velora {
namespace {

struct CounterState {
    int count = 0;
    QStringList names;
    bool operator==(const CounterState&) const = default;
};

class CounterNotifier : public Notifier<CounterState> {
public:
    // Edits a copy and sets it, so the stored state can still be compared with the new one.
    void add(const QString& name) {
        auto next = state();
        next.count += 1;
        next.names << name;
        setState(std::move(next));
    }
    void touch() { setState(state()); }
    void renameFirst(const QString& name) {
        // Needs at least one name, since QList doesn't allow indexing past its end.
        updateState([&](CounterState& s) { s.names[0] = name; });
    }
};

TEST(NotifierTest, EmitsOncePerRealChangeAndNeverForAnEqualState) {
    CounterNotifier notifier;
    QSignalSpy spy(&notifier, &NotifierBase::changed);

    notifier.touch();
    notifier.setState(CounterState{});
    EXPECT_EQ(spy.count(), 0);

    notifier.add(QStringLiteral("a"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(notifier.state().count, 1);

    notifier.setState(CounterState{1, {QStringLiteral("a")}});  // same value, new object
    EXPECT_EQ(spy.count(), 1);

    notifier.setState(CounterState{1, {QStringLiteral("b")}});  // differs in one nested field only
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(notifier.state().names, QStringList{QStringLiteral("b")});
}

TEST(NotifierTest, ListenersSeeTheNewStateWhenTold) {
    CounterNotifier notifier;
    int seen = -1;
    // Reads the state from inside the signal, so 1 here proves the new value is stored before
    // listeners are told.
    QObject::connect(&notifier, &NotifierBase::changed, [&]() { seen = notifier.state().count; });
    notifier.add(QStringLiteral("x"));
    EXPECT_EQ(seen, 1);
}

TEST(NotifierTest, ChangeInPlaceReportsItAndLeavesEarlierCopiesAlone) {
    CounterNotifier notifier;
    notifier.add(QStringLiteral("a"));
    // The copied list shares its data with the stored one until a write; the edit below must
    // detach instead of changing both.
    const CounterState before = notifier.state();
    QSignalSpy spy(&notifier, &NotifierBase::changed);
    notifier.renameFirst(QStringLiteral("b"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(notifier.state().names, QStringList{QStringLiteral("b")});
    EXPECT_EQ(before.names, QStringList{QStringLiteral("a")});
}

struct NoEquality {
    int value = 0;
};

TEST(NotifierTest, StateWithoutEqualityCountsEverySetAsAChange) {
    Notifier<NoEquality> notifier;
    QSignalSpy spy(&notifier, &NotifierBase::changed);
    // Equal in value to the initial state, yet counted, because there is nothing to compare with.
    notifier.setState(NoEquality{});
    notifier.setState(NoEquality{});
    EXPECT_EQ(spy.count(), 2);
}

}  // namespace
}  // namespace velora
