#pragma once

// Helpers for tests that run the chat-service core in process. Header-only:
// only test binaries that link velora_chat_core include it.
#include "devserver/core/chat_core.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace velora::test {

// Runs the event loop until nothing queued is left to deliver.
inline void drainEvents() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Forgets the device-local SDK stores of earlier tests in this process.
inline void clearLocalChatStores() {
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_sdk"))
        .removeRecursively();
}

// A chat core on an in-memory database, or nullptr when it does not open.
inline std::unique_ptr<devserver::ChatCore> openTestCore(qint64 appID, const QByteArray& secret) {
    devserver::CoreConfig config;
    config.appID = appID;
    config.secret = secret;
    config.mediaBaseUrl = QStringLiteral("http://127.0.0.1:18481/chat-media");
    auto core = std::make_unique<devserver::ChatCore>(config);
    if (!core->open()) return nullptr;
    return core;
}

}  // namespace velora::test
