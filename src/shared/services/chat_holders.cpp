/*
 * Hands out one shared, writable set of callbacks, which start empty.
 */
#include "shared/services/chat_holders.h"

namespace velora {

ChatHolders& ChatHolders::current() {
    static ChatHolders holders;
    return holders;
}

}  // namespace velora
