/*
 * Gives all callers one shared key, created on first use.
 */
#include "platform/router/global_key_service.h"

namespace velora {

NavigatorKey& GlobalKeyService::navigatorKey() {
    static NavigatorKey key;
    return key;
}

}  // namespace velora
