#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velora::devserver {

class ChatCore;

// The answer of one operation: {"code","desc","data"} of the answer frame.
struct OpResult {
    int code = 0;
    QString desc;
    QJsonValue data;

    static OpResult ok(QJsonValue data = QJsonValue()) { return {0, {}, std::move(data)}; }
    static OpResult fail(int code, QString desc) { return {code, std::move(desc), {}}; }
};

// What an operation runs with: the core, the link the request came on and
// the user signed in on it ("" before login). Work queued with after() runs
// once the answer frame is on its way (events that must follow the answer).
struct OpContext {
    ChatCore& core;
    quint64 linkId = 0;
    QString userID;
    std::vector<std::function<void()>> afterAnswer;

    void after(std::function<void()> fn) { afterAnswer.push_back(std::move(fn)); }
};

using OpHandler = std::function<OpResult(OpContext&, const QJsonObject& args)>;

// The dispatch table: each area registers its operations by name from its own
// source file. An operation nobody registered answers SDK_ERR_NOT_SUPPORTED.
class OpTable {
public:
    struct Entry {
        OpHandler handler;
        bool needsLogin = true;
    };
    void add(const QString& op, OpHandler handler, bool needsLogin = true);
    const Entry* find(const QString& op) const;
    QStringList names() const;

private:
    QHash<QString, Entry> entries_;
};

// Runs an operation as `userID` would from a session of their own but
// without a link (demo data, seeding): its answer, with the work it queued
// for after the answer done. An unknown operation answers
// SDK_ERR_NOT_SUPPORTED.
OpResult runOpAs(ChatCore& core, const QString& userID, const QString& op, const QJsonObject& args);

// Whether a display text may hold line breaks.
enum class TextLines { One, Many };

// A text users set for others to read (names, remarks, name cards, notices):
// no C0 or C1 control character, except a line break (LF or CR LF) where the
// text has many lines, and no bidirectional embedding, override or isolate
// character, which would turn the text around it.
bool isDisplayText(const QString& text, TextLines lines);

// Reads and checks the arguments of an operation. The first problem is kept;
// invalid() turns it into the answer.
class OpArgs {
public:
    explicit OpArgs(const QJsonObject& args) : args_(args) {}

    // A text of at most maxLength characters; absent reads as "".
    QString text(const char* key, int maxLength, bool required = false);
    // A text as above that must also pass isDisplayText.
    QString displayText(const char* key, int maxLength, TextLines lines = TextLines::One);
    // A user id (see validUserID); required.
    QString userID(const char* key);
    // An integer within [min, max]; absent reads as fallback.
    qint64 integer(const char* key, qint64 min, qint64 max, qint64 fallback);
    bool flag(const char* key);
    // A list of at most maxItems texts of at most maxLength characters each.
    QStringList texts(const char* key, int maxItems, int maxLength);
    QJsonObject object(const char* key, bool required = false);
    bool has(const char* key) const { return args_.contains(QLatin1String(key)); }

    bool ok() const { return error_.isEmpty(); }
    void reject(const QString& why) {
        if (error_.isEmpty()) error_ = why;
    }
    OpResult invalid() const;

    // 1 to 128 characters, none of them a control character or an unpaired
    // surrogate. Message ids are checked the same way.
    static bool validUserID(const QString& id);

private:
    QJsonObject args_;
    QString error_;
};

}  // namespace velora::devserver
