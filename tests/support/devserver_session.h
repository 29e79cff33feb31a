#pragma once

#include "core/config/app_config.h"
#include "core/storage/user_storage.h"
#include "platform/chat_sdk/chat_sdk.h"

#include "test_util.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace velora::test {

// Points the process's REST client at `apiBaseUrl` and its chat gateway at
// the devserver on `apiPort`, and starts from an empty store.
inline void useDevServer(const QString& apiBaseUrl, quint16 apiPort) {
    AppConfig config = AppConfig::builtIn();
    config.apiBaseUrl = apiBaseUrl;
    config.chatGatewayUrl = QStringLiteral("ws://127.0.0.1:%1/chat").arg(apiPort);
    AppConfig::replace(config);
    if (!UserStorage::instance().isInitialized()) UserStorage::instance().init();
    UserStorage::instance().clearAll(false);
}

// The copies of drafts being typed that chats keep on this device: gone, so
// that the next test's chats start without them.
inline void forgetLocalDraftCopies() {
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts")).removeRecursively();
}

// Undoes useDevServer: the chat SDK shut down, the store emptied and the
// built-in configuration back.
inline void leaveDevServer() {
    if (ChatSdk::instance().client().isInitialised()) run(ChatSdk::instance().client().unInitSdk());
    UserStorage::instance().clearAll(false);
    forgetLocalDraftCopies();
    AppConfig::replace(AppConfig::builtIn());
}

}  // namespace velora::test
