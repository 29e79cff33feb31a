#pragma once

#include <QString>

namespace velora::test {

// Fails the test during which a loopback service this process started, in
// process or as a program, logged a failed statement: such a service answers
// an error where a hosted one would have answered, so a test that passed
// through one has not shown what it meant to.
//
// A failed statement of a service program, as it printed it.
void noteServiceStatementFailure(const QString& line);
// The count of failed statements of the services running in this process
// (the chat core's own count).
void watchInProcessStatementFailures(unsigned long long (*count)());
// The running test makes statements fail on purpose: the check leaves it be.
void expectStatementFailures();
// Installs the check; the shared test main does it once.
void installStatementCheck();

}  // namespace velora::test
