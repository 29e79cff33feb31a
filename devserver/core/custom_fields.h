#pragma once

#include "devserver/core/op_table.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace velora::devserver {

// Limits and readers shared by the profile and friend operations.
namespace CustomFields {
inline constexpr int kMaxKeyLength = 64;
inline constexpr int kMaxValueBytes = 512;
inline constexpr int kMaxEntries = 32;

int utf8Bytes(const QString& text);

// args[key] as custom fields: an object of text values within the limits
// ({} when absent). A problem rejects `a`.
QJsonObject read(OpArgs& a, const char* key);
// `patch` merged into `into` by key; false when the result holds too many entries.
bool merge(QJsonObject& into, const QJsonObject& patch);
}  // namespace CustomFields

// args[key] as a list of 1 to maxItems valid user ids, repeats dropped (first
// occurrence kept). A problem rejects `a`.
QStringList readUserIDList(OpArgs& a, const char* key, int maxItems);

// The per-user outcome record of a friend or blacklist operation.
QJsonObject friendOperationResult(const QString& userID, int code = 0, const QString& info = {});

}  // namespace velora::devserver
