/*
 * Answers path lookups with built-in HTML pages and with two stored documents, held in memory as
 * copies of files on disk. load() has to run before document() can give what an earlier run left
 * there. A new feed is signed before it is stored, and the previous feed is put back when either
 * step fails.
 */
#include "devserver/server/site_content.h"

#include "devserver/server/feed_signer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace velora::devserver {

namespace {
const QString kVersionFile = QStringLiteral("version.json");
const QString kFeedFile = QStringLiteral("feed.json");

// Looks at the top level alone: `{}` passes, `[]` and `{} x` do not, and no field inside is
// checked.
bool isJsonObject(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// Neither argument is escaped, so both must be free of markup characters, as the literals in
// document() are.
QByteArray htmlPage(const char* title, const char* text) {
    return QByteArrayLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>") + title +
           QByteArrayLiteral("</title></head>\n<body><h1>") + title + QByteArrayLiteral("</h1>\n<p>") + text +
           QByteArrayLiteral("</p></body></html>\n");
}

// A missing file gives nullopt without touching *failed, which lets load() tell a first start from
// an unreadable file. The flag is not cleared here, so one flag covers several calls.
std::optional<QByteArray> readIfPresent(const QString& path, bool* failed) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        *failed = true;
        return std::nullopt;
    }
    return file.readAll();
}
}  // namespace

SiteContent::SiteContent(const QString& dataDir, const FeedSigner* signer)
    : siteDir_(dataDir + QStringLiteral("/site")), signer_(signer) {}

std::optional<QString> SiteContent::load() {
    if (!QDir().mkpath(siteDir_)) return QStringLiteral("cannot create %1").arg(siteDir_);
    bool failed = false;
    // A missing file becomes an empty array, the state that document() takes as "not set".
    versionFile_ = readIfPresent(siteDir_ + QLatin1Char('/') + kVersionFile, &failed).value_or(QByteArray());
    feed_ = readIfPresent(siteDir_ + QLatin1Char('/') + kFeedFile, &failed).value_or(QByteArray());
    if (failed) return QStringLiteral("cannot read the stored documents in %1").arg(siteDir_);
    // Signed anew on every start, so a replaced key never leaves a stale signature.
    if (!feed_.isEmpty() && !signFeed()) return QStringLiteral("cannot sign the update feed");
    return std::nullopt;
}

std::optional<QString> SiteContent::setVersionFile(const QByteArray& json) {
    if (!isJsonObject(json)) return QStringLiteral("the version file must be a JSON object");
    // Disk first, memory second: after a failed store the old version file is still the one
    // served.
    if (auto error = store(kVersionFile, json)) return error;
    versionFile_ = json;
    return std::nullopt;
}

std::optional<QString> SiteContent::setFeed(const QByteArray& json) {
    if (!isJsonObject(json)) return QStringLiteral("the feed must be a JSON object");
    const QByteArray previous = feed_;
    // signFeed() reads feed_, so the candidate has to be in the member before it can be signed.
    feed_ = json;
    if (!signFeed()) {
        feed_ = previous;
        return QStringLiteral("cannot sign the update feed");
    }
    if (auto error = store(kFeedFile, json)) {
        feed_ = previous;
        // feedSignature_ belongs to the rejected feed by now, so the restored one is signed again.
        signFeed();
        return error;
    }
    return std::nullopt;
}

std::optional<SiteContent::Document> SiteContent::document(const QByteArray& path) const {
    static const QByteArray json = QByteArrayLiteral("application/json");
    static const QByteArray html = QByteArrayLiteral("text/html; charset=utf-8");
    if (path == "/app/version.json" && !versionFile_.isEmpty()) return Document{json, versionFile_};
    if (path == "/feed.json" && !feed_.isEmpty()) return Document{json, feed_};
    // Depends on feed_ as the feed itself does, so both paths start to answer together.
    if (path == "/feed.json.sig" && !feed_.isEmpty()) return Document{QByteArrayLiteral("text/plain"), feedSignature_};
    if (path == "/agreement")
        return Document{html, htmlPage("用户协议", "这是 Velora 本地服务器提供的用户协议页面，仅用于开发和演示。")};
    if (path == "/privacy")
        return Document{html, htmlPage("隐私政策", "这是 Velora 本地服务器提供的隐私政策页面，仅用于开发和演示。")};
    if (path == "/download")
        return Document{html, htmlPage("下载 Velora", "这是 Velora 本地服务器提供的下载页面，仅用于开发和演示。")};
    if (path == "/company")
        return Document{html, htmlPage("关于我们", "这是 Velora 本地服务器提供的公司页面，仅用于开发和演示。")};
    if (path == "/shop")
        return Document{html, htmlPage("购买企业号", "本地服务器不出售企业号；企业号由控制接口创建，仅用于开发和演示。")};
    return std::nullopt;
}

std::optional<QString> SiteContent::store(const QString& name, const QByteArray& bytes) {
    QSaveFile file(siteDir_ + QLatin1Char('/') + name);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves the earlier document whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("cannot store %1").arg(name);
    return std::nullopt;
}

// A null signer counts as a failure. feedSignature_ is untouched on failure, so setFeed() then has
// just feed_ to restore.
bool SiteContent::signFeed() {
    const QByteArray signature = signer_ ? signer_->sign(feed_) : QByteArray();
    if (signature.isEmpty()) return false;
    feedSignature_ = signature.toBase64();
    return true;
}

}  // namespace velora::devserver
