/*
 * Adds a chat's unsent messages to one page of history and sorts the whole in the page's
 * direction. The anchor bounds the choice on one side, and on the other a full page's own
 * outermost message does.
 */
#include "platform/chat_sdk/sdk_message_order.h"

#include <algorithm>

namespace velora {

QList<SdkMessage> sdkMergeUnsent(const QList<SdkMessage>& page, const QList<SdkMessage>& unsent,
                                 const std::optional<SdkMessagePosition>& anchor, bool older, bool pageFull) {
    if (unsent.isEmpty()) return page;
    std::optional<SdkMessagePosition> lo, hi;  // span of the service's page
    for (const auto& m : page) {
        const auto p = SdkMessagePosition::of(m);
        if (!lo || p < *lo) lo = p;
        if (!hi || *hi < p) hi = p;
    }
    QList<SdkMessage> out = page;
    for (const auto& m : unsent) {
        const auto p = SdkMessagePosition::of(m);
        // Matched by id alone, so the anchor stays out even where its timestamp or sequence
        // differs here.
        if (anchor && p.msgID == anchor->msgID) continue;
        bool inside;
        if (older) {
            // With an anchor at 100 and a full page from 90 down to 60, an unsent message at 95
            // joins and one at 50 does not; a page that is not full takes both.
            inside = (!anchor || p < *anchor) && (!pageFull || !lo || !(p < *lo));
        } else if (anchor) {
            inside = *anchor < p && (!pageFull || !hi || !(*hi < p));
        } else {
            // Newer without an anchor: the newest page and what follows it.
            inside = !pageFull || !lo || !(p < *lo);
        }
        if (inside) out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), [older](const SdkMessage& a, const SdkMessage& b) {
        const auto pa = SdkMessagePosition::of(a), pb = SdkMessagePosition::of(b);
        return older ? pb < pa : pa < pb;
    });
    return out;
}

}  // namespace velora
