/*
 * Gives update tests a server process of their own and a configuration that points the version
 * check and the signed feed at it. SetUp starts the server before building the configuration,
 * because the addresses and the public key come from the running process. Tests then upload a
 * document with setVersionFile or setFeed, run a check, and read `opened` for the links it tried
 * to open.
 */
#pragma once

#include "core/config/app_config.h"
#include "dev_server_process.h"
#include "http_test_client.h"
#include "platform/windows/multi_window.h"
#include "shared/update/app_update_util.h"
#include "shared/update/app_update_util_dialog.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <vector>

namespace velora::test {

// The baseline for comparisons: 1.3.0 counts as newer, 1.1.9 as older.
inline const QString kInstalledVersion = QStringLiteral("1.2.0");

// A fresh velora-devserver per test (no version file and no feed until the
// test sets them), and a config that points at it. Opened links are
// recorded, never opened.
class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<DevServerProcess>();
        // A failed ASSERT leaves just this function, so a SetUp that extends this one has to test
        // HasFatalFailure before going on.
        ASSERT_TRUE(server_->start()) << "velora-devserver did not start";
        AppConfig config = AppConfig::builtIn();
        config.appVersion = kInstalledVersion;
        config.versionFileUrl = server_->contentUrl(QStringLiteral("/app/version.json"));
        config.updateFeedUrl = server_->contentUrl(QStringLiteral("/feed.json"));
        config.updatePublicKey = server_->feedKeyPem();
        AppConfig::replace(config);
        AppUpdateUtil::setUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString());
            return true;
        });
    }

    // The opener captures this fixture and the configuration names this server, so both are put
    // back, and the windows reset, before the server is stopped.
    void TearDown() override {
        AppUpdateUtil::setUrlOpener({});
        MultiWindow::instance().resetForTest();
        AppConfig::replace(AppConfig::builtIn());
        server_.reset();
    }

    DevServerProcess& server() { return *server_; }

    bool setVersionFile(const QByteArray& json) { return control("/control/version-file", json); }
    bool setFeed(const QByteArray& json) { return control("/control/feed", json); }

    // A version document with the given platform entry fields (raw JSON).
    static QByteArray versionFile(const QByteArray& entry, const QByteArray& extra = {}) {
        // `extra` is spliced in before the platform entry, so it must end with a comma when it is
        // not empty, as in "forceUpdate":"true", for example.
        return "{\"forceUpdate\":false,\"updateLog\":\"修复了一些问题\",\"promptCooldownHours\":1.5," + extra +
               "\"android\":{" + entry + "}}";
    }
    static QByteArray feed(const QByteArray& version, const QByteArray& url = "https://example.com/download") {
        return "{\"version\":\"" + version + "\",\"build\":130,\"url\":\"" + url +
               "\",\"notes\":\"更快更稳定\",\"published\":\"2024-05-01T08:00:00Z\"}";
    }

    std::vector<QString> opened;
    HttpTestClient http;

private:
    // Gives false unless the reply carries `success` as true, so callers can assert that the
    // upload took effect.
    bool control(const QString& path, const QByteArray& json) {
        return http.send("POST", server_->apiUrl(path), json, {{"Content-Type", "application/json"}})
            .json()
            .value("success")
            .toBool();
    }

    std::unique_ptr<DevServerProcess> server_;
};

}  // namespace velora::test
