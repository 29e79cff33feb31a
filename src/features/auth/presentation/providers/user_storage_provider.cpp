/*
 * Wraps UserStorage::instance() in a provider; with the definition here, the header needs only a
 * forward declaration of UserStorage.
 */
#include "features/auth/presentation/providers/user_storage_provider.h"

#include "core/storage/user_storage.h"

namespace velora {

UserStorageHolder::UserStorageHolder(UserStorage& storage, QObject* parent) : QObject(parent), storage_(&storage) {}

const Provider<UserStorageHolder> userStorageProvider{
    QStringLiteral("userStorageProvider"),
    [](ProviderContainer&) { return new UserStorageHolder(UserStorage::instance()); },
    {.keepAlive = true, .resetOnSignOut = false}};

}  // namespace velora
