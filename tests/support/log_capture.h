#pragma once

#include <QString>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>

namespace velora::test {

// The client's log (standard output) of one stretch of the test, or what a
// library printed on `stream` (standard error), kept in a file; written on to
// the stream when the stretch ends.
class LogCapture {
public:
    explicit LogCapture(std::FILE* stream = stdout) : stream_(stream), fd_(::fileno(stream)) {
        if (!file_.open()) return;
        std::fflush(stream_);
        saved_ = ::dup(fd_);
        ::dup2(file_.handle(), fd_);
    }
    ~LogCapture() { finish(); }
    // Ends the capture; the lines written meanwhile.
    QString finish() {
        if (saved_ >= 0) {
            std::fflush(stream_);
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
            file_.seek(0);
            text_ = QString::fromUtf8(file_.readAll());
            std::fputs(text_.toUtf8().constData(), stream_);
        }
        return text_;
    }

private:
    std::FILE* stream_;
    int fd_;
    QTemporaryFile file_;
    int saved_ = -1;
    QString text_;
};

}  // namespace velora::test
