#pragma once

#include <QString>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>

namespace velora::test {

// The client's log (standard output) of one stretch of the test, kept in a
// file; written on to standard output when the stretch ends.
class LogCapture {
public:
    LogCapture() {
        if (!file_.open()) return;
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(file_.handle(), STDOUT_FILENO);
    }
    ~LogCapture() { finish(); }
    // Ends the capture; the lines written meanwhile.
    QString finish() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
            file_.seek(0);
            text_ = QString::fromUtf8(file_.readAll());
            std::fputs(text_.toUtf8().constData(), stdout);
        }
        return text_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    QString text_;
};

}  // namespace velora::test
