#pragma once

// The application object of every benchmark (`Base`: QCoreApplication,
// QApplication or a class of it): as in the program, the network clients
// the client's code made (the picture cache with its idle connections, the
// API and download clients) end while it still stands, whatever the
// benchmark let go before it (the hosts it served); and the allocator is
// tuned as the program tunes it (tuneHeap).
#include "core/network/network_clients.h"
#include "platform/memory/freed_memory.h"

#include <utility>

namespace velora::bench {

template <typename Base>
class Application : public Base {
public:
    // The allocator tuned as the program tunes it.
    template <typename... Args>
    explicit Application(Args&&... args) : Base(std::forward<Args>(args)...) {
        tuneHeap();
    }
    ~Application() override { endNetworkClients(*this); }
};

}  // namespace velora::bench
