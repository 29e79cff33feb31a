// The record of downloads refused for what their address sent, shared by the
// media cache and the picture loader: by address, bound and scope, whatever
// the address's length, and bounded, the least recently met refusal going
// first.
#include "shared/media/refused_downloads.h"

#include <gtest/gtest.h>

#include <QString>

using namespace velora;

namespace {

QString address(int i) { return QStringLiteral("https://h.example/cover-%1.jpg").arg(i); }

TEST(RefusedDownloads, KeepsAtMostItsBoundTheLeastRecentlyMetGoingFirst) {
    constexpr int kBound = 8;
    RefusedDownloads refused(kBound);
    for (int i = 0; i < kBound; ++i) refused.refuse(address(i), 100);
    // Met again: the most recent now, so the others go before it.
    EXPECT_TRUE(refused.refuses(address(0), 100));
    for (int i = kBound; i < 2 * kBound - 1; ++i) refused.refuse(address(i), 100);
    EXPECT_EQ(refused.size(), kBound);
    EXPECT_TRUE(refused.refuses(address(0), 100));
    for (int i = 1; i < kBound; ++i) EXPECT_FALSE(refused.refuses(address(i), 100)) << i;
    for (int i = kBound; i < 2 * kBound - 1; ++i) EXPECT_TRUE(refused.refuses(address(i), 100)) << i;
    // A refusal given again is not kept twice.
    refused.refuse(address(kBound), 100);
    EXPECT_EQ(refused.size(), kBound);
}

TEST(RefusedDownloads, AFloodOfNewAddressesStaysWithinTheDefaultBound) {
    RefusedDownloads refused;
    for (int i = 0; i < 2 * RefusedDownloads::kMaxEntries; ++i) refused.refuse(address(i), 100, QStringLiteral("f"));
    EXPECT_EQ(refused.size(), RefusedDownloads::kMaxEntries);
    EXPECT_TRUE(refused.refuses(address(2 * RefusedDownloads::kMaxEntries - 1), 100, QStringLiteral("f")));
    EXPECT_FALSE(refused.refuses(address(0), 100, QStringLiteral("f")));
}

TEST(RefusedDownloads, AnAddressIsRefusedOnlyForItsBoundAndScopeWhateverItsLength) {
    RefusedDownloads refused;
    // A message may carry an address of a quarter of a million characters.
    const QString longAddress = address(0) + QLatin1Char('#') + QString(250'000, QLatin1Char('x'));
    refused.refuse(longAddress, 100, QStringLiteral("ab"));
    EXPECT_TRUE(refused.refuses(longAddress, 100, QStringLiteral("ab")));
    struct Case {
        const char* what;
        QString address;
        qint64 bound;
        QString scope;
    };
    const Case others[] = {
        {"a larger bound", longAddress, 200, QStringLiteral("ab")},
        {"another scope", longAddress, 100, QStringLiteral("ac")},
        {"no scope", longAddress, 100, {}},
        {"one character less", longAddress.chopped(1), 100, QStringLiteral("ab")},
        {"the scope's end moved into the address", QLatin1Char('b') + longAddress, 100, QStringLiteral("a")},
    };
    for (const Case& other : others)
        EXPECT_FALSE(refused.refuses(other.address, other.bound, other.scope)) << other.what;
}

}  // namespace
