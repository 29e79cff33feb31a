/*
 * Resets the one process-wide view state in full before it signals, so that listeners find it
 * already closed.
 */
#include "features/conversation/presentation/providers/webview_pip_manager.h"

namespace velora {

WebViewPipManager& WebViewPipManager::instance() {
    static WebViewPipManager manager;
    return manager;
}

void WebViewPipManager::close() {
    isShowing_ = false;
    isExpanded_ = false;
    currentItem_ = QVariant();
    Q_EMIT changed();
}

}  // namespace velora
