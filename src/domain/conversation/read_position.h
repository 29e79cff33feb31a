#pragma once

#include <QtGlobal>

#include <compare>

namespace velora {

// A place in a conversation's history that its read mark may move up to: the
// newest message reported read there. The service orders a one-to-one chat's
// messages by time (whole seconds), then by sequence; a group's by sequence.
struct ReadPosition {
    qint64 timestamp = 0;  // seconds
    qint64 sequence = 0;

    auto operator<=>(const ReadPosition&) const = default;
};

}  // namespace velora
