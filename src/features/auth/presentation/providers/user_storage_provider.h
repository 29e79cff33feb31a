#pragma once

#include "platform/state/provider.h"

#include <QObject>

namespace velora {

class UserStorage;

// Hands the engine's one UserStorage to the state holders that read it from
// their container. The storage itself is the process's and outlives every
// container; this holder only points at it.
class UserStorageHolder : public QObject {
    Q_OBJECT
public:
    explicit UserStorageHolder(UserStorage& storage, QObject* parent = nullptr);

    UserStorage& storage() const { return *storage_; }

private:
    UserStorage* storage_;
};

// Kept alive once read; sign-out leaves it in place.
extern const Provider<UserStorageHolder> userStorageProvider;

}  // namespace velora
