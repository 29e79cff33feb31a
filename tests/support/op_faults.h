#pragma once

// Puts a wrapper around one operation of an in-process chat core, so a test
// can make the real service refuse a call or watch which calls reach it.
#include "devserver/core/chat_core.h"
#include "devserver/core/op_table.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velora::test {

// Answers `code`/`desc` instead of running `op` while `when` (default: always)
// accepts the arguments.
inline void failOp(devserver::ChatCore& core, const QString& op, int code, const QString& desc,
                   std::function<bool(const QJsonObject&)> when = {}) {
    const devserver::OpTable::Entry* entry = core.ops().find(op);
    if (!entry) return;
    const devserver::OpHandler original = entry->handler;
    core.ops().add(
        op,
        [original, code, desc, when](devserver::OpContext& ctx, const QJsonObject& args) {
            if (!when || when(args)) return devserver::OpResult::fail(code, desc);
            return original(ctx, args);
        },
        entry->needsLogin);
}

// Appends the name of `op` to `log` every time it is called.
inline void recordOp(devserver::ChatCore& core, const QString& op, std::shared_ptr<QStringList> log) {
    const devserver::OpTable::Entry* entry = core.ops().find(op);
    if (!entry) return;
    const devserver::OpHandler original = entry->handler;
    core.ops().add(
        op,
        [original, op, log](devserver::OpContext& ctx, const QJsonObject& args) {
            log->append(op);
            return original(ctx, args);
        },
        entry->needsLogin);
}

// Appends the arguments of every call of `op` to `log`.
inline void recordOpArgs(devserver::ChatCore& core, const QString& op, std::shared_ptr<QList<QJsonObject>> log) {
    const devserver::OpTable::Entry* entry = core.ops().find(op);
    if (!entry) return;
    const devserver::OpHandler original = entry->handler;
    core.ops().add(
        op,
        [original, log](devserver::OpContext& ctx, const QJsonObject& args) {
            log->append(args);
            return original(ctx, args);
        },
        entry->needsLogin);
}

// Watches and bends `op`: records the arguments of every call, answers a
// failure wherever `failWhen` accepts them, and passes a successful answer
// through `rewrite`. Both may be set or changed at any time.
struct OpTap {
    QList<QJsonObject> calls;
    std::function<bool(const QJsonObject& args)> failWhen;
    int failCode = 6017;  // the code of those failures
    std::function<QJsonObject(const QJsonObject& args, QJsonObject answer)> rewrite;
};

inline std::shared_ptr<OpTap> tapOp(devserver::ChatCore& core, const QString& op) {
    auto tap = std::make_shared<OpTap>();
    const devserver::OpTable::Entry* entry = core.ops().find(op);
    if (!entry) return tap;
    const devserver::OpHandler original = entry->handler;
    core.ops().add(
        op,
        [original, tap](devserver::OpContext& ctx, const QJsonObject& args) {
            tap->calls.append(args);
            if (tap->failWhen && tap->failWhen(args))
                return devserver::OpResult::fail(tap->failCode, QStringLiteral("refused by the test"));
            devserver::OpResult result = original(ctx, args);
            if (tap->rewrite && result.code == 0) result.data = tap->rewrite(args, result.data.toObject());
            return result;
        },
        entry->needsLogin);
    return tap;
}

}  // namespace velora::test
