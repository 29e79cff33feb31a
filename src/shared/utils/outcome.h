#pragma once

#include <QString>

#include <utility>

namespace velora {

// The answer of an operation that can fail and has no value to hand back:
// whether it succeeded and, when it did not, a message for the user or the log.
struct Outcome {
    bool ok = false;
    QString message;

    static Outcome success() { return Outcome{true, QString()}; }
    static Outcome failure(QString message) { return Outcome{false, std::move(message)}; }
};

}  // namespace velora
