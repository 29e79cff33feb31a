/*
 * Turns the build's configuration macros into one AppConfig kept for the whole process. The first
 * instance() fills it from builtIn() unless replace() came earlier, and both routes hand the chat
 * gateway address to ChatSdk.
 */
#include "core/config/app_config.h"

#include "platform/chat_sdk/chat_sdk.h"
#include "velora_config.h"

#include <optional>

namespace velora {

namespace {
// Built at first use, so it does not depend on the order of static initialisation; empty means not
// loaded yet.
std::optional<AppConfig>& current() {
    static std::optional<AppConfig> value;
    return value;
}
}  // namespace

AppConfig AppConfig::builtIn() {
    AppConfig c;
    c.apiBaseUrl = QStringLiteral(VELORA_CFG_API_BASE_URL);
    c.fileBaseUrl = QStringLiteral(VELORA_CFG_FILE_BASE_URL);
    c.bucketHost = QStringLiteral(VELORA_CFG_BUCKET_HOST);
    c.contentHost = QStringLiteral(VELORA_CFG_CONTENT_HOST);
    c.versionFileUrl = QStringLiteral(VELORA_CFG_VERSION_FILE_URL);
    c.agreementUrl = QStringLiteral(VELORA_CFG_AGREEMENT_URL);
    c.privacyUrl = QStringLiteral(VELORA_CFG_PRIVACY_URL);
    c.shopUrl = QStringLiteral(VELORA_CFG_SHOP_URL);
    c.downloadSiteUrl = QStringLiteral(VELORA_CFG_DOWNLOAD_SITE_URL);
    c.makerSiteUrl = QStringLiteral(VELORA_CFG_MAKER_SITE_URL);
    c.companyName = QString::fromUtf8(VELORA_CFG_COMPANY_NAME);
    c.rightsNotice = QString::fromUtf8(VELORA_CFG_RIGHTS_NOTICE);
    c.chatGatewayUrl = QStringLiteral(VELORA_CFG_CHAT_WS_URL);
    c.chatAppId = VELORA_CFG_CHAT_APP_ID;
    c.pushKey = QStringLiteral(VELORA_CFG_PUSH_KEY);
    c.defaultUploadLimit = VELORA_CFG_UPLOAD_GENERIC_LIMIT;
    c.updateFeedUrl = QStringLiteral(VELORA_CFG_UPDATE_FEED_URL);
    // The macro may spell line breaks as a backslash and an n; each such pair becomes one real
    // newline.
    c.updatePublicKey = QString::fromUtf8(VELORA_CFG_UPDATE_PUBLIC_KEY).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    c.appVersion = QStringLiteral(VELORA_VERSION_TEXT);
    return c;
}

const AppConfig& AppConfig::instance() {
    auto& c = current();
    if (!c) {
        c = builtIn();
        ChatSdk::setGatewayUrl(QUrl(c->chatGatewayUrl));
    }
    return *c;
}

void AppConfig::replace(const AppConfig& config) {
    // Assigning to a filled optional keeps its storage, so references from an earlier instance()
    // show the new values.
    current() = config;
    ChatSdk::setGatewayUrl(QUrl(config.chatGatewayUrl));
}

}  // namespace velora
