/*
 * Maps operation names to handlers, runs one operation for a user outside a link, and checks the
 * arguments that handlers receive. A reader that meets a bad value calls reject() and returns an
 * empty or fallback value, so a handler can read its arguments in a row and must test ok() before
 * it uses them. Once an argument has failed, later readers still run, but their problems do not
 * replace the first.
 */
#include "devserver/core/op_table.h"

#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>

namespace velora::devserver {

void OpTable::add(const QString& op, OpHandler handler, bool needsLogin) {
    // A name added twice keeps only the later handler, since insert() replaces the entry.
    entries_.insert(op, Entry{std::move(handler), needsLogin});
}

const OpTable::Entry* OpTable::find(const QString& op) const {
    auto it = entries_.constFind(op);
    // The pointer leads into the hash, so it must not be kept across a later add(), which may move
    // the entries.
    return it == entries_.constEnd() ? nullptr : &it.value();
}

QStringList OpTable::names() const {
    QStringList n = entries_.keys();
    // A QHash has no fixed order; sorting gives the same list every time.
    n.sort();
    return n;
}

OpResult runOpAs(ChatCore& core, const QString& userID, const QString& op, const QJsonObject& args) {
    const OpTable::Entry* entry = core.ops().find(op);
    if (!entry) return OpResult::fail(SDK_ERR_NOT_SUPPORTED, QStringLiteral("not supported yet: ") + op);
    OpContext ctx{core, 0, userID, {}};
    const OpResult result = core.runOp(op, *entry, ctx, args);
    // The queue lives in the local ctx and is lost on return, so it is run here, after a failed
    // result too. A queued function must not call after() on this context, as that would grow the
    // vector under the loop.
    for (auto& fn : ctx.afterAnswer) fn();
    return result;
}

QString OpArgs::text(const char* key, int maxLength, bool required) {
    const QJsonValue v = args_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) reject(QLatin1String(key) + QStringLiteral(" is required"));
        return {};
    }
    if (!v.isString()) {
        reject(QLatin1String(key) + QStringLiteral(" must be a text"));
        return {};
    }
    const QString s = v.toString();
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (s.size() > maxLength) {
        reject(QLatin1String(key) + QStringLiteral(" is too long"));
        return {};
    }
    // A required text that is present but empty fails like a missing one.
    if (required && s.isEmpty()) reject(QLatin1String(key) + QStringLiteral(" is required"));
    return s;
}

bool isDisplayText(const QString& text, TextLines lines) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' && lines == TextLines::Many) continue;
        // A CR passes only as the first half of CR LF: with Many, "a\r\nb" is accepted, while the
        // CR in "a\rb" falls through to the control check and fails. A tab fails in both modes.
        if (c == u'\r' && lines == TextLines::Many && i + 1 < text.size() && text.at(i + 1) == u'\n') continue;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
        if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) return false;
    }
    return true;
}

QString OpArgs::displayText(const char* key, int maxLength, TextLines lines) {
    const QString s = text(key, maxLength);
    // ok() covers earlier arguments too, so after any failure a good text also comes back empty.
    if (ok() && !isDisplayText(s, lines))
        reject(QLatin1String(key) + QStringLiteral(" holds control or text-direction characters"));
    return ok() ? s : QString();
}

QString OpArgs::userID(const char* key) {
    const QString id = text(key, 128, true);
    if (ok() && !validUserID(id)) reject(QLatin1String(key) + QStringLiteral(" is not a user id"));
    return ok() ? id : QString();
}

// The fallback is returned as it is, without a check against min and max. A fraction is refused:
// 2.5 cut to 2 no longer equals itself.
qint64 OpArgs::integer(const char* key, qint64 min, qint64 max, qint64 fallback) {
    const QJsonValue v = args_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    const double d = v.toDouble();
    if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d)) || d < static_cast<double>(min) ||
        d > static_cast<double>(max)) {
        reject(QLatin1String(key) + QStringLiteral(" is out of range"));
        return fallback;
    }
    return static_cast<qint64>(d);
}

bool OpArgs::flag(const char* key) {
    const QJsonValue v = args_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return false;
    // There is no conversion: 1 or "true" is refused.
    if (!v.isBool()) {
        reject(QLatin1String(key) + QStringLiteral(" must be a flag"));
        return false;
    }
    return v.toBool();
}

QStringList OpArgs::texts(const char* key, int maxItems, int maxLength) {
    const QJsonValue v = args_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray() || v.toArray().size() > maxItems) {
        reject(QLatin1String(key) + QStringLiteral(" must be a list of at most ") + QString::number(maxItems));
        return {};
    }
    QStringList out;
    for (const auto& item : v.toArray()) {
        if (!item.isString() || item.toString().size() > maxLength) {
            // One bad entry drops the whole list, so no handler works on part of it. Empty and
            // repeated texts pass.
            reject(QLatin1String(key) + QStringLiteral(" holds an invalid entry"));
            return {};
        }
        out.append(item.toString());
    }
    return out;
}

QJsonObject OpArgs::object(const char* key, bool required) {
    const QJsonValue v = args_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) reject(QLatin1String(key) + QStringLiteral(" is required"));
        return {};
    }
    if (!v.isObject()) {
        reject(QLatin1String(key) + QStringLiteral(" must be an object"));
        return {};
    }
    return v.toObject();
}

OpResult OpArgs::invalid() const {
    return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: ") + error_);
}

bool OpArgs::validUserID(const QString& id) {
    // An unpaired surrogate is stored, but read back as U+FFFD: ids that
    // differ only there would come back as one.
    if (id.isEmpty() || id.size() > 128 || !id.isValidUtf16()) return false;
    // The loop sees UTF-16 units; the halves of a valid surrogate pair are not in the control
    // category and pass.
    for (const QChar c : id)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) return false;
    return true;
}

}  // namespace velora::devserver
