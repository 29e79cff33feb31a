#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace velora {

// Remark rules: the full remark (up to 100 code points) lives in the friend
// record's custom field "Remark"; the service's own remark field gets a short
// form of at most 96 UTF-8 bytes.
class FriendRemarkUtil {
public:
    using CustomInfo = QMap<QString, QString>;

    static constexpr int kMaxFullRemarkCodePoints = 100;
    static constexpr int kMaxShortRemarkBytes = 96;
    static inline const QString kCustomRemarkKey = QStringLiteral("Remark");
    static inline const QString kLegacyCustomRemarkKey = QStringLiteral("Tag_SNS_Custom_Remark");

    static QString normalizeFullRemark(const QString& remark);
    static QString toShortRemark(const QString& remark);
    // An absent map is the empty map; an absent remark is the null text.
    static QString resolveFullRemark(const CustomInfo& friendCustomInfo, const QString& sdkRemark);
    static bool shouldShowFullRemark(const CustomInfo& friendCustomInfo, const QString& sdkRemark);

private:
    static std::optional<QString> customRemark(const CustomInfo& friendCustomInfo);
};

}  // namespace velora
