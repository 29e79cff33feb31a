#pragma once

// The application object of every benchmark (`Base`: QCoreApplication,
// QApplication or a class of it): as in the program, the network clients
// the client's code made (the picture cache with its idle connections, the
// API and download clients) end while it still stands, whatever the
// benchmark let go before it (the hosts it served).
#include "core/network/network_clients.h"

namespace velora::bench {

template <typename Base>
class Application : public Base {
public:
    using Base::Base;
    ~Application() override { endNetworkClients(*this); }
};

}  // namespace velora::bench
