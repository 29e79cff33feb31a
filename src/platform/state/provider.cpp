/*
 * Numbers providers from 1 in construction order; containers use that id to tell them apart.
 */
#include "platform/state/provider.h"

#include <atomic>

namespace velora {

namespace {
quint64 nextProviderId() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}
}  // namespace

ProviderBase::ProviderBase(QString name, ProviderOptions options)
    : name_(std::move(name)), id_(nextProviderId()), options_(options) {}

}  // namespace velora
