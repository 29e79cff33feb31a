#pragma once

#include "platform/router/router.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora::test {

// A page that remembers the state it was built for.
class StatePage : public QWidget {
    Q_OBJECT
public:
    explicit StatePage(const RouteState& state) : state(state) {
        setObjectName(state.name);
        auto* column = new QVBoxLayout(this);
        back = new QPushButton(QStringLiteral("back"), this);
        column->addWidget(back);
        connect(back, &QPushButton::clicked, this, [this]() { Router::of(this)->pop(); });
    }
    RouteState state;
    QPushButton* back = nullptr;
};

// The shell's frame: counts how often it was built and holds its pages.
class TestFrame : public ShellFrame {
    Q_OBJECT
public:
    explicit TestFrame(int* built) {
        ++*built;
        pages = new QStackedWidget(this);
        (new QVBoxLayout(this))->addWidget(pages);
    }
    void showPage(QWidget* page) override {
        if (pages->indexOf(page) < 0) pages->addWidget(page);
        pages->setCurrentWidget(page);
    }
    QStackedWidget* pages = nullptr;
};

// A state page that hears of new states and of leaving the stack.
class RoutedStatePage : public StatePage, public RoutedPage {
    Q_OBJECT
public:
    RoutedStatePage(const RouteState& state, QStringList* log) : StatePage(state), log_(log) {}
    void routeStateChanged(const RouteState& next) override {
        state = next;
        if (log_) log_->append(QStringLiteral("state ") + next.location);
    }
    void leftStack() override {
        if (log_) log_->append(QStringLiteral("left ") + state.location);
    }

private:
    QStringList* log_;
};

inline PageBuilder statePage() {
    return [](const RouteState& s) -> QWidget* { return new StatePage(s); };
}

}  // namespace velora::test
