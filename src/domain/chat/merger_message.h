#pragma once

#include <QString>
#include <QStringList>

namespace velora {

struct SdkMergerElem;

// Summary of a merged-forward message (type 10).
struct MergerMessage {
    QString title;
    QStringList abstractList;

    static MergerMessage fromSdkMergerElem(const SdkMergerElem& elem);
};

}  // namespace velora
