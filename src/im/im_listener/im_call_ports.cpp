/*
 * Keeps one process-wide set of call-support callbacks, built on first use.
 */
#include "im/im_listener/im_call_ports.h"

namespace velora {

ImCallPorts& ImCallPorts::registered() {
    static ImCallPorts ports;
    return ports;
}

}  // namespace velora
