#pragma once

#include <QString>

namespace velora {

// The deployment's build-time settings, read through one value. An in-process
// test may replace it before the application starts; the shipped program never does.
struct AppConfig {
    QString apiBaseUrl;
    QString fileBaseUrl;
    QString bucketHost;      // host name of object-store URLs ("localhost" on loopback)
    QString contentHost;     // origin with scheme that serves downloads
    QString versionFileUrl;
    QString agreementUrl;
    QString privacyUrl;
    QString shopUrl;  // the operator's shop page for enterprise codes
    QString downloadSiteUrl;  // the product's download site (about page)
    QString makerSiteUrl;     // the maker's web site (about page)
    QString companyName;
    QString rightsNotice;
    QString chatGatewayUrl;
    qint64 chatAppId = 0;
    QString pushKey;
    qint64 defaultUploadLimit = 0;
    QString updateFeedUrl;
    QString updatePublicKey;
    QString appVersion;

    // The settings compiled into this build.
    static AppConfig builtIn();
    static const AppConfig& instance();
    // Tests only: replaces the value every later instance() returns.
    static void replace(const AppConfig& config);
};

}  // namespace velora
