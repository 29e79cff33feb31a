/*
 * Turns failed statements of loopback services into failures of the test that was running. The
 * listener takes the total when a test starts and compares it when the test ends. The total joins
 * two sources: lines reported one by one through noteServiceStatementFailure, and a counter in
 * this process that is polled through a function pointer. The state is plain globals without a
 * lock, so reports belong on the thread that runs the tests.
 */
#include "statement_check.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velora::test {

namespace {
unsigned long long (*inProcess)() = nullptr;
unsigned long long printed = 0;
bool expected = false;
QStringList lastLines;

unsigned long long failures() { return printed + (inProcess ? inProcess() : 0); }

class StatementCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        before_ = failures();
        lastLines.clear();
        expected = false;
    }
    // Runs before the printer reports the test, so that the failure is its.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const unsigned long long now = failures();
        // The flag lasts for one test, since the next start clears it.
        if (now == before_ || expected) return;
        ADD_FAILURE() << "the loopback service logged " << (now - before_) << " failed statement(s)"
                      << (lastLines.isEmpty() ? std::string(" (in process; see the log above)")
                                              : ": " + lastLines.join(QStringLiteral(" | ")).toStdString());
        before_ = now;
    }
    unsigned long long before_ = 0;
};
}  // namespace

void noteServiceStatementFailure(const QString& line) {
    ++printed;
    // Only the quoted text is capped: after 7 reports the message counts 7 and shows the first
    // five.
    if (lastLines.size() < 5) lastLines.append(line);
}

void expectStatementFailures() { expected = true; }

void watchInProcessStatementFailures(unsigned long long (*count)()) { inProcess = count; }

void installStatementCheck() {
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new StatementCheck);
    if (printer) listeners.Append(printer);
}

}  // namespace velora::test
