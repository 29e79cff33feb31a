#pragma once

#include "devserver/core/core_config.h"
#include "devserver/core/core_hooks.h"
#include "devserver/core/core_link.h"
#include "devserver/core/op_table.h"
#include "platform/clock/clock.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <unordered_map>

namespace velora::devserver {

// The chat service: users and their sessions, conversations, messages and
// what later areas add (friendships, groups, receipts), in one SQLite
// database. Clients talk to it in JSON frames over links: a request
// {"id","op","args"} gets the answer {"id","code","desc","data"}; events
// {"event","data"} go to a user's live session. Runs on one thread; time
// comes from velora::Clock.
class ChatCore : public QObject {
    Q_OBJECT
public:
    explicit ChatCore(CoreConfig config, QObject* parent = nullptr);
    ~ChatCore() override;

    // Opens the database and registers every area. False when the service
    // cannot run (no usable secret, database or schema).
    bool open();
    bool isOpen() const { return open_; }
    const CoreConfig& config() const { return config_; }
    QSqlDatabase database() const;
    // The statement for `sql`, prepared on first use and kept while the
    // database is open (Sql::lookUp); none when it cannot be prepared.
    QSqlQuery* prepared(const QString& sql);
    OpTable& ops() { return ops_; }
    CoreHooks& hooks() { return hooks_; }

    // ---- links ----
    quint64 attach(CoreLink* link);
    // The link ended (closed by the client or lost).
    void detach(quint64 linkId);
    enum class FrameResult { Handled, Malformed };
    // Handles one frame of a link. A frame that is not a request object with
    // a numeric id is Malformed (a gateway closes such a link).
    FrameResult handleFrame(quint64 linkId, const QByteArray& frame);
    // Runs one operation as a whole: what it stores and the events it sends
    // take effect only when none of its statements failed; otherwise none
    // of it does and it answers a service error. Events it sends go out
    // once it ended (before its answer), in order; its after() work is the
    // caller's to run.
    OpResult runOp(const QString& op, const OpTable::Entry& entry, OpContext& ctx, const QJsonObject& args);

    // ---- sessions ----
    QString userOf(quint64 linkId) const { return linkUsers_.value(linkId); }
    bool isOnline(const QString& userID) const { return userLinks_.contains(userID); }
    // The link of the user's live session (0 when offline).
    quint64 linkOf(const QString& userID) const { return userLinks_.value(userID); }
    // Makes the link the user's one live session until unbound or expireAt
    // (epoch seconds), when the session ends with onUserSigExpired.
    void bindSession(quint64 linkId, const QString& userID, qint64 expireAt);
    // Ends the session of a link; `status` (SDK_USER_STATUS_*) is reported
    // to the status hooks unless 0.
    void unbindSession(quint64 linkId, int status);

    // ---- events ----
    void sendEvent(const QString& userID, const QString& event, const QJsonObject& data, quint64 exceptLink = 0);
    void sendEventToLink(quint64 linkId, const QString& event, const QJsonObject& data);

    // ---- signatures ----
    // A user signature valid for `validSecs` from now (handed out by the REST server).
    QString issueUserSig(const QString& userID, qint64 validSecs) const;

private:
    void sendFrame(quint64 linkId, const QJsonObject& frame);
    void reportStatus(const QString& userID, int status);
    void armExpiry(quint64 linkId, const QString& userID, qint64 expireAt);

    CoreConfig config_;
    QString connection_;
    bool open_ = false;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    OpTable ops_;
    CoreHooks hooks_;
    quint64 nextLinkId_ = 1;
    QHash<quint64, CoreLink*> links_;
    QHash<quint64, QString> linkUsers_;
    QHash<QString, quint64> userLinks_;
    QHash<quint64, ClockTimer> expiryTimers_;
    // Frames of the operations running (runOp), held until the outermost ends.
    int holding_ = 0;
    std::vector<std::pair<quint64, QByteArray>> held_;
};

}  // namespace velora::devserver
