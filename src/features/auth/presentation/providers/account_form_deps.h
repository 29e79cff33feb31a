#pragma once

namespace velora {

class DioRequest;
class ProviderContainer;
class UserStorage;

// What an account form holder talks to; null members mean the process's own.
struct AccountFormDeps {
    ProviderContainer* container = nullptr;  // the window's holders (sign-in holder)
    DioRequest* client = nullptr;            // REST client
    UserStorage* storage = nullptr;          // key-value store
};

}  // namespace velora
