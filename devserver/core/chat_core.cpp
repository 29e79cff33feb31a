/*
 * Takes JSON request frames from attached links, runs the named operation and sends back an answer
 * with the same id, and pushes events to signed-in users. handleFrame checks a frame and runOp
 * executes it in one transaction, holding outgoing frames until the outcome is known. Sessions tie
 * the two sides together: linkUsers_ gives the user of a link, userLinks_ the link that gets a
 * user's events, and both change together with the expiry timer. open must succeed before frames
 * are handled, as it sets up the connection and the tables.
 */
#include "devserver/core/chat_core.h"

#include "devserver/core/core_areas.h"
#include "devserver/core/session_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_sig.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"

#include <QFile>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace velora::devserver {

namespace {
// Qt keeps database connections by name for the whole process, so each core numbers its own
// (velora_chat_core_1, then _2); a shared name would make one core replace the other's connection.
std::atomic<int> coreCounter{0};
constexpr int kMinSecretBytes = 16;
}  // namespace

ChatCore::ChatCore(CoreConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      connection_(QStringLiteral("velora_chat_core_") + QString::number(++coreCounter)) {}

ChatCore::~ChatCore() {
    for (auto& t : expiryTimers_) t.cancel();
    // The table is emptied before the links are told, so a link that detaches itself from within
    // serviceClosed does not change the container being walked. The database is still open at this
    // point, as detaching may store a status.
    const auto links = std::exchange(links_, {});
    for (CoreLink* link : links) link->serviceClosed();
    prepared_.clear();  // before the database they belong to
    {
        // The inner block ends this handle's life before removeDatabase, which needs that no
        // handle to the connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
}

// Calling it again once open does nothing. A failed try leaves open_ false, so the next call
// starts over with a new connection under the same name.
bool ChatCore::open() {
    if (open_) return true;
    if (config_.secret.size() < kMinSecretBytes) {
        Log::e(QStringLiteral("chat core: the signature secret is missing or too short"));
        return false;
    }
    prepared_.clear();  // of an earlier try whose schema failed: they belong to the connection replaced here
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(config_.databasePath);
    if (!db.open()) {
        Log::e(QStringLiteral("chat core: database failed: ") + db.lastError().text());
        return false;
    }
    if (config_.databasePath != QLatin1String(":memory:"))
        QFile::setPermissions(config_.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // A commit outlives the process however it ends (a kill too); only the
    // machine failing loses the newest. Waiting for the disk at every commit
    // made each message wait behind every other write on the machine.
    pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    if (!registerCoreAreas(*this)) {
        Log::e(QStringLiteral("chat core: schema failed"));
        return false;
    }
    // Sessions do not outlive the process.
    SessionStore(*this).resetAll();
    open_ = true;
    return true;
}

QSqlDatabase ChatCore::database() const { return QSqlDatabase::database(connection_, false); }

// One query object per SQL text, owned by prepared_; the pointer stays valid as the map grows,
// until the map is cleared. Callers with the same text share the object, so running it again
// discards the rows the earlier caller was reading. A failed prepare is not stored and is tried
// again next time.
QSqlQuery* ChatCore::prepared(const QString& sql) {
    if (const auto it = prepared_.find(sql); it != prepared_.end()) return it->second.get();
    auto q = std::make_unique<QSqlQuery>(database());
    if (!q->prepare(sql)) {
        Sql::noteFailure(QStringLiteral("prepare failed: ") + q->lastError().text());
        return nullptr;
    }
    return prepared_.emplace(sql, std::move(q)).first->second.get();
}

// ---------------------------------------------------------------- links

quint64 ChatCore::attach(CoreLink* link) {
    // Ids count up and are not reused, so a held frame or a timer of a link that is gone cannot
    // reach a newer one.
    const quint64 id = nextLinkId_++;
    links_.insert(id, link);
    return id;
}

void ChatCore::detach(quint64 linkId) {
    if (linkUsers_.contains(linkId)) unbindSession(linkId, SDK_USER_STATUS_OFFLINE);
    links_.remove(linkId);
}

// Malformed means that no usable id was found and so nothing could be answered. From there on
// every refusal is sent as an answer with that id and counts as Handled.
ChatCore::FrameResult ChatCore::handleFrame(quint64 linkId, const QByteArray& bytes) {
    if (!links_.contains(linkId)) return FrameResult::Handled;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject()) return FrameResult::Malformed;
    const QJsonObject frame = doc.object();
    const QJsonValue idValue = frame.value(QLatin1String("id"));
    const double idNumber = idValue.toDouble(-1);
    // JSON numbers are doubles, exact for whole numbers up to 2^53 - 1, the limit here. The range
    // is tested before the cast, which is undefined for values that do not fit. 7 passes; 7.5
    // becomes 7, differs from the original and is refused.
    if (!idValue.isDouble() || idNumber < 0 || idNumber > 9007199254740991.0 ||
        idNumber != static_cast<double>(static_cast<qint64>(idNumber)))
        return FrameResult::Malformed;
    const qint64 id = static_cast<qint64>(idNumber);

    auto answer = [this, linkId, id](const OpResult& r) {
        QJsonObject out{{QStringLiteral("id"), id}, {QStringLiteral("code"), r.code}, {QStringLiteral("desc"), r.desc}};
        if (!r.data.isUndefined() && !r.data.isNull()) out.insert(QStringLiteral("data"), r.data);
        sendFrame(linkId, out);
    };
    const QJsonValue opValue = frame.value(QLatin1String("op"));
    const QJsonValue argsValue = frame.value(QLatin1String("args"));
    if (!opValue.isString() || opValue.toString().isEmpty() || opValue.toString().size() > 64 ||
        !(argsValue.isObject() || argsValue.isUndefined() || argsValue.isNull())) {
        answer(OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid request")));
        return FrameResult::Handled;
    }
    const QString op = opValue.toString();
    const OpTable::Entry* entry = ops_.find(op);
    if (!entry) {
        answer(OpResult::fail(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: ") + op));
        return FrameResult::Handled;
    }
    // The user is taken from the link's session, never from the frame; without a session it is
    // empty, which the login check relies on.
    OpContext ctx{*this, linkId, linkUsers_.value(linkId), {}};
    if (entry->needsLogin && ctx.userID.isEmpty()) {
        answer(OpResult::fail(SDK_ERR_NOT_LOGGED_IN, QStringLiteral("not logged in")));
        return FrameResult::Handled;
    }
    const OpResult result = runOp(op, *entry, ctx, argsValue.toObject());
    // The client sees a fixed order: events the handler sent have already left at the end of
    // runOp, then comes the answer, then whatever the afterAnswer work sends.
    answer(result);
    for (auto& fn : ctx.afterAnswer) fn();
    return FrameResult::Handled;
}

// Success is judged by the count of failed statements and the commit, not by the handler's code: a
// handler that answers with a refusal still has its writes committed, while one that overlooks a
// failed statement is rolled back and answered with a service error.
OpResult ChatCore::runOp(const QString& op, const OpTable::Entry& entry, OpContext& ctx, const QJsonObject& args) {
    const quint64 failedBefore = Sql::failedStatements();
    // Marks where this operation's frames begin, for a run nested in another. With 2 frames held
    // before and 3 added, a failure erases the last 3 and leaves the outer operation's 2.
    const std::size_t heldBefore = held_.size();
    ++holding_;
    std::optional<OpResult> result;
    {
        SqlTransaction unit(database());
        if (unit.active()) {
            result = entry.handler(ctx, args);
            if (Sql::failedStatements() != failedBefore || !unit.commit()) result.reset();
        }
    }
    --holding_;
    if (!result) {
        // Nothing of it stays: what it stored is rolled back above, the
        // events it sent and the work it queued are dropped.
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(heldBefore), held_.end());
        ctx.afterAnswer.clear();
        Log::e(QStringLiteral("chat core: ") + op + QStringLiteral(" failed on a statement; nothing of it stays"));
        result = OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    }
    // Frames leave once the outermost operation is done. They are swapped into a local list first,
    // because a link may call back into the core while sending and so change held_; each link is
    // looked up anew since it may have detached meanwhile.
    if (holding_ == 0) {
        std::vector<std::pair<quint64, QByteArray>> held;
        held.swap(held_);
        for (const auto& [linkId, frame] : held)
            if (CoreLink* link = links_.value(linkId)) link->sendFrame(frame);
    }
    return *result;
}

void ChatCore::sendFrame(quint64 linkId, const QJsonObject& frame) {
    if (!links_.contains(linkId)) return;
    const QByteArray bytes = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    // While an operation runs, its frames wait in held_, so no client hears of a change that is
    // then rolled back.
    if (holding_ > 0) {
        held_.emplace_back(linkId, bytes);
        return;
    }
    links_.value(linkId)->sendFrame(bytes);
}

// ---------------------------------------------------------------- sessions

void ChatCore::bindSession(quint64 linkId, const QString& userID, qint64 expireAt) {
    // A link that signs in again drops its old session with status 0, which neither stores nor
    // reports a status. The insert into userLinks_ replaces an earlier link of the same user: from
    // then on sendEvent reaches the newest sign-in.
    if (linkUsers_.contains(linkId)) unbindSession(linkId, 0);
    linkUsers_.insert(linkId, userID);
    userLinks_.insert(userID, linkId);
    armExpiry(linkId, userID, expireAt);
    SessionStore(*this).set(userID, SDK_USER_STATUS_ONLINE, expireAt);
    reportStatus(userID, SDK_USER_STATUS_ONLINE);
}

void ChatCore::armExpiry(quint64 linkId, const QString& userID, qint64 expireAt) {
    // Long waits are cut into steps a timer can hold.
    constexpr qint64 kStepMs = 24LL * 3600 * 1000;
    // expireAt is in seconds, the clock in milliseconds. A signature with 60 hours left wakes the
    // timer after 24, 48 and 60 hours, re-arming twice; one already expired gives 0 and fires at
    // once.
    const qint64 inMs = std::max<qint64>(0, expireAt * 1000 - Clock::instance().nowMs());
    expiryTimers_.insert(linkId, Clock::instance().singleShot(Clock::Ms(std::min(inMs, kStepMs)), this,
                                                              [this, linkId, userID, expireAt]() {
        // The link may have signed out or changed user since the timer was set; the session found
        // then is not this timer's to end.
        if (linkUsers_.value(linkId) != userID) return;
        if (Clock::instance().nowMs() < expireAt * 1000) {
            armExpiry(linkId, userID, expireAt);
            return;
        }
        sendEventToLink(linkId, QStringLiteral("onUserSigExpired"), {});
        unbindSession(linkId, SDK_USER_STATUS_UNLOGINED);
    }));
}

void ChatCore::unbindSession(quint64 linkId, int status) {
    const QString userID = linkUsers_.take(linkId);
    if (userID.isEmpty()) return;
    expiryTimers_.take(linkId).cancel();
    // The user may have signed in on another link since. If link 4 is unbound while userLinks_
    // already names link 7, that entry stays and no status is stored or reported, so the user
    // remains online.
    if (userLinks_.value(userID) == linkId) userLinks_.remove(userID);
    if (status != 0 && !userLinks_.contains(userID)) {
        SessionStore(*this).set(userID, status, 0);
        reportStatus(userID, status);
    }
}

void ChatCore::reportStatus(const QString& userID, int status) {
    // Works on a copy, so a hook that adds another while running does not disturb the loop.
    const auto hooks = hooks_.sessionStatusChanged;
    for (const auto& fn : hooks) fn(userID, status);
}

// ---------------------------------------------------------------- events

void ChatCore::sendEvent(const QString& userID, const QString& event, const QJsonObject& data, quint64 exceptLink) {
    const auto it = userLinks_.constFind(userID);
    // A user without a session gets nothing and the event is not kept for later. exceptLink lets a
    // caller leave out one link, such as the one that caused the event.
    if (it == userLinks_.constEnd() || it.value() == exceptLink) return;
    sendEventToLink(it.value(), event, data);
}

void ChatCore::sendEventToLink(quint64 linkId, const QString& event, const QJsonObject& data) {
    sendFrame(linkId, QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}});
}

// ---------------------------------------------------------------- signatures

QString ChatCore::issueUserSig(const QString& userID, qint64 validSecs) const {
    // Turns a duration into a moment: 600 seconds asked for at second 1000 gives an expiry of
    // 1600.
    return UserSig::issue(config_.secret, config_.appID, userID, Clock::instance().nowSecs() + validSecs);
}

}  // namespace velora::devserver
