/*
 * Tells whether an at-list entry means everyone; "all" matches in any letter case, "@all" only in
 * lower case.
 */
#include "domain/chat/im_codes.h"

namespace velora {

bool isAtAllEntry(const QString& entry) {
    return entry == QStringView(atAllMarker) || entry.toLower() == QLatin1String("all")
        || entry == QLatin1String("@all");
}

}  // namespace velora
