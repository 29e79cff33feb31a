#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>
#include <optional>

namespace velora::test {

// What a window's application handler received.
struct CallLog {
    QList<MethodCall> calls;
    QStringList methods() const;
};

// An application handler that records every call and answers null.
MethodHandler recordingHandler(std::shared_ptr<CallLog> log);

// A main window whose application handler records its calls; the registry
// knows its id. The hub and the registry are emptied afterwards.
class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A secondary window of that kind, registered like the registry's own.
    Engine* openWindow(const QString& kindName, QWidget* root);

    Engine* main_ = nullptr;
    // What the image editors opened by openWindow handed back through the main
    // window's own handler, in order.
    QList<std::optional<QString>> editorResults_;
    std::shared_ptr<CallLog> mainLog_ = std::make_shared<CallLog>();
};

}  // namespace velora::test
