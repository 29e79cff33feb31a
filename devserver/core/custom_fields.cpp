/*
 * Checks client-supplied custom fields and user id lists, and builds the small outcome record that
 * friend operations answer with. The two readers return no error of their own: they reject the
 * caller's OpArgs and give back an empty value, so a caller must test a.ok() before using the
 * result.
 */
#include "devserver/core/custom_fields.h"

#include <QSet>

namespace velora::devserver {

int CustomFields::utf8Bytes(const QString& text) { return static_cast<int>(text.toUtf8().size()); }

QJsonObject CustomFields::read(OpArgs& a, const char* key) {
    const QJsonObject fields = a.object(key);
    if (fields.size() > kMaxEntries) {
        a.reject(QLatin1String(key) + QStringLiteral(" holds too many entries"));
        return {};
    }
    // One bad entry discards the whole object. Keys are measured in UTF-16 units but values in
    // UTF-8 bytes: 200 characters of three bytes each make 600 bytes and fail the limit of 512.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // A key with an unpaired surrogate would come back as another key.
        if (it.key().isEmpty() || it.key().size() > kMaxKeyLength || !it.key().isValidUtf16() || !it.value().isString() ||
            utf8Bytes(it.value().toString()) > kMaxValueBytes) {
            a.reject(QLatin1String(key) + QStringLiteral(" holds an invalid entry"));
            return {};
        }
    }
    return fields;
}

bool CustomFields::merge(QJsonObject& into, const QJsonObject& patch) {
    // Merging into a copy leaves `into` untouched on failure. The count is taken afterwards
    // because shared keys add nothing: 30 entries and a patch of 5, 3 of them already present,
    // give 32 and pass.
    QJsonObject merged = into;
    for (auto it = patch.begin(); it != patch.end(); ++it) merged.insert(it.key(), it.value());
    if (merged.size() > kMaxEntries) return false;
    into = merged;
    return true;
}

QStringList readUserIDList(OpArgs& a, const char* key, int maxItems) {
    const QStringList ids = a.texts(key, maxItems, 128);
    if (!a.ok()) return {};
    QStringList out;
    QSet<QString> seen;
    for (const auto& id : ids) {
        if (!OpArgs::validUserID(id)) {
            a.reject(QLatin1String(key) + QStringLiteral(" holds an invalid id"));
            return {};
        }
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    if (out.isEmpty()) a.reject(QLatin1String(key) + QStringLiteral(" is required"));
    return out;
}

QJsonObject friendOperationResult(const QString& userID, int code, const QString& info) {
    return QJsonObject{{QStringLiteral("userID"), userID},
                       {QStringLiteral("resultCode"), code},
                       {QStringLiteral("resultInfo"), info}};
}

}  // namespace velora::devserver
