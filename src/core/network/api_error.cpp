/*
 * Counts time-outs and connection errors as network failures; a bad certificate or a cancel is not
 * one.
 */
#include "core/network/api_error.h"

namespace velora {

bool ApiError::isNetworkKind() const {
    switch (kind) {
    case Kind::ConnectionTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout:
    case Kind::ConnectionError:
        return true;
    default:
        return false;
    }
}

}  // namespace velora
