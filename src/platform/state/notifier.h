#pragma once

#include <QObject>

#include <concepts>
#include <utility>

namespace velora {

// The signal side of every state holder. Kept out of the template so that one
// moc-generated class serves every Notifier<State>.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The state was replaced by a different value.
    void changed();
};

// Holds one immutable state value (a plain struct with value semantics).
// Views read state() and watch changed(); only the holder's own operations
// call setState, which replaces the value whole:
//
//     auto next = state();
//     next.isLoading = true;
//     setState(std::move(next));
//
// changed() is emitted only when the new value differs (operator==; give the
// state `bool operator==(const X&) const = default;`). A state type without
// equality counts every setState as a change.
template <typename State>
class Notifier : public NotifierBase {
public:
    using StateType = State;

    explicit Notifier(State initial = State{}, QObject* parent = nullptr)
        : NotifierBase(parent), state_(std::move(initial)) {}

    const State& state() const { return state_; }

    void setState(State next) {
        if constexpr (std::equality_comparable<State>) {
            if (next == state_) return;
        }
        state_ = std::move(next);
        Q_EMIT changed();
    }

protected:
    // Changes the held state where it is and reports a change without
    // comparing: for a holder whose state is too large to copy on every
    // change (thousands of rows). Copies of the state taken earlier keep their
    // value, since its containers are implicitly shared and detach on write.
    template <typename Change>
    void updateState(Change&& change) {
        std::forward<Change>(change)(state_);
        Q_EMIT changed();
    }

private:
    State state_;
};

}  // namespace velora
