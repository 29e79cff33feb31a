#include "features/call/application/desktop_call_page_config.h"

namespace velora {

QString DesktopCallPageConfig::toDisplayErrorMessage(const QString& errorText) {
    static const QString prefixes[] = {QStringLiteral("Bad state: "), QStringLiteral("Invalid argument(s): "),
                                       QStringLiteral("Exception: ")};
    QString text = errorText.trimmed();
    for (const QString& prefix : prefixes) {
        // A text that is the prefix alone has lost its last space to the trim.
        if (text.startsWith(prefix))
            text = text.mid(prefix.size()).trimmed();
        else if (text == prefix.trimmed())
            text.clear();
    }
    return text.isEmpty() ? QStringLiteral("发起通话失败") : text;
}

}  // namespace velora
