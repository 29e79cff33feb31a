/*
 * Holds the one app-lock port that the whole process shares.
 */
#include "im/im_listener/im_lock_port.h"

namespace velora {

ImLockPort& ImLockPort::registered() {
    static ImLockPort port;
    return port;
}

}  // namespace velora
