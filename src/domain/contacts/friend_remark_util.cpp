#include "domain/contacts/friend_remark_util.h"

#include <optional>

namespace velora {

namespace {

const QString kEllipsis = QStringLiteral("...");

// Length in UTF-16 units of the code point at i: 2 for a surrogate pair, else
// 1 (an unpaired surrogate stands alone).
qsizetype codePointUnits(const QString& s, qsizetype i) {
    return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

// UTF-8 length of one code point; an unpaired surrogate is written as U+FFFD.
int utf8Bytes(const QString& s, qsizetype i, qsizetype units) {
    if (units == 2) return 4;
    const char16_t c = s[i].unicode();
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    return 3;
}

}  // namespace

QString FriendRemarkUtil::normalizeFullRemark(const QString& remark) {
    const QString trimmed = remark.trimmed();
    qsizetype i = 0;
    for (int count = 0; i < trimmed.size(); ++count) {
        if (count == kMaxFullRemarkCodePoints) return trimmed.left(i);
        i += codePointUnits(trimmed, i);
    }
    return trimmed;
}

QString FriendRemarkUtil::toShortRemark(const QString& remark) {
    const QString full = normalizeFullRemark(remark);
    if (full.isEmpty()) return QString();
    qsizetype total = 0;
    for (qsizetype i = 0; i < full.size();) {
        const qsizetype units = codePointUnits(full, i);
        total += utf8Bytes(full, i, units);
        i += units;
    }
    if (total <= kMaxShortRemarkBytes) return full;

    const int budget = kMaxShortRemarkBytes - int(kEllipsis.toUtf8().size());
    int sum = 0;
    qsizetype i = 0;
    while (i < full.size()) {
        const qsizetype units = codePointUnits(full, i);
        sum += utf8Bytes(full, i, units);
        if (sum > budget) break;
        i += units;
    }
    return full.left(i) + kEllipsis;
}

std::optional<QString> FriendRemarkUtil::customRemark(const CustomInfo& friendCustomInfo) {
    // "Remark" wins whenever present, even empty; the older key is read only
    // without it.
    auto it = friendCustomInfo.constFind(kCustomRemarkKey);
    if (it != friendCustomInfo.constEnd()) return it.value();
    it = friendCustomInfo.constFind(kLegacyCustomRemarkKey);
    if (it != friendCustomInfo.constEnd()) return it.value();
    return std::nullopt;
}

QString FriendRemarkUtil::resolveFullRemark(const CustomInfo& friendCustomInfo, const QString& sdkRemark) {
    const QString custom = customRemark(friendCustomInfo).value_or(QString()).trimmed();
    if (!custom.isEmpty()) return custom;
    return sdkRemark.trimmed();
}

bool FriendRemarkUtil::shouldShowFullRemark(const CustomInfo& friendCustomInfo, const QString& sdkRemark) {
    const QString custom = customRemark(friendCustomInfo).value_or(QString()).trimmed();
    return !custom.isEmpty() && custom != sdkRemark.trimmed();
}

}  // namespace velora
