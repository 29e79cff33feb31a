/*
 * Brings up a private X display with a window manager for the test process and takes both down
 * again. start() looks up the programs, spawns Xvfb, reads the display number it reports through a
 * pipe, exports DISPLAY, then spawns openbox and polls the root window until a manager shows. The
 * process ids, the failure text and the missing-program flag are file-level state shared by the
 * static methods without a lock, so calls belong on one thread.
 */
#include "x_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velora::test {

namespace {
// Zero stands for not running. end() puts a pid back to zero once the process is reaped, so a
// second stop() does nothing.
pid_t xvfb = 0;
pid_t openbox = 0;
QString why;
bool missing = false;

// Walks PATH from left to right and returns the first executable match, or an empty string if
// there is none.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= rest.size()) {
        const size_t to = rest.find(':', from);
        const std::string dir = rest.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // An empty PATH entry means the current directory: for "/a::/b" the second candidate is
        // "./" plus the name.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return {};
}

// posix_spawn does not search PATH, so args[0] must already be a path, as findProgram() returns
// it. The child gets the environment as it stands at this moment. Zero means it could not be
// started.
pid_t spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
}

// After SIGTERM the process has 50 waits of 20 ms, about a second, to leave before SIGKILL. The
// blocking waitpid then reaps it, so no zombie stays behind.
void end(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// Whether a window manager has announced itself on the display's root window.
bool managerUp(const std::string& xprop) {
    const std::string command = "'" + xprop + "' -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    return std::system(command.c_str()) == 0;
}
}  // namespace

bool XSession::start() {
    const std::string xvfbPath = findProgram("Xvfb");
    const std::string openboxPath = findProgram("openbox");
    const std::string xprop = findProgram("xprop");
    for (const auto& [path, name] : {std::pair{xvfbPath, "Xvfb"}, std::pair{openboxPath, "openbox"},
                                     std::pair{findProgram("xdotool"), "xdotool"}, std::pair{xprop, "xprop"}}) {
        if (path.empty()) {
            why = QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(QLatin1String(name));
            missing = true;
            return false;
        }
    }
    // Both come up within this on a busy machine too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Clamped at zero because poll() takes a negative timeout as waiting without end.
    const auto msLeft = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    };
    // Xvfb picks a free display and writes its number to the pipe once it
    // takes connections. Without -noreset it starts afresh whenever its last
    // client leaves and drops every connection still in its handshake: each
    // xprop below that ended before openbox was through its own handshake
    // (a while on a busy machine) cost openbox its display.
    int fds[2];
    if (pipe(fds) != 0) {
        why = QStringLiteral("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    xvfb = spawn({xvfbPath, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                  "-noreset"},
                 &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, the read loop sees end of file if Xvfb dies
    // early, rather than waiting for the deadline.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (xvfb && poll(&pfd, 1, msLeft()) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        end(xvfb);
        why = QStringLiteral("Xvfb did not name its display within 60 s");
        return false;
    }
    // Must be set before openbox is spawned, which inherits it. A reported 99 becomes ":99".
    setenv("DISPLAY", (":" + number).c_str(), 1);
    openbox = spawn({openboxPath, "--sm-disable"});
    // Until openbox announces itself, or ends without doing so.
    int status = 0;
    bool ended = false;
    while (openbox && !managerUp(xprop) && msLeft() > 0) {
        if (waitpid(openbox, &status, WNOHANG) == openbox) {
            ended = true;
            // waitpid has reaped this pid and the system may reuse it; zero keeps stop() from
            // signalling a stranger.
            openbox = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!openbox || !managerUp(xprop)) {
        stop();
        why = ended ? QStringLiteral("openbox ended (status %1) before announcing itself").arg(status)
                    : QStringLiteral("openbox did not announce itself within 60 s");
        return false;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

void XSession::stop() {
    end(openbox);
    end(xvfb);
}

bool XSession::running() { return xvfb > 0 && openbox > 0; }

bool XSession::programsMissing() { return missing; }

const QString& XSession::reason() { return why; }

}  // namespace velora::test
