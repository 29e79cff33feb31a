#pragma once

// The private environment of a test process, set before its QApplication
// exists: the offscreen platform unless another is chosen, a fixed time
// zone, and fresh data, config, cache, runtime and temporary folders.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::test {

inline void prepareTestEnvironment() {
    // Line by line: a test that CTest ends at its time-out still shows the
    // failures it met before, which a full buffer would lose.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const char* base = std::getenv("TMPDIR");
    const std::string shared = base && *base ? base : "/tmp";
    // What all the test processes of this machine share (the port locks of
    // their services) stays in the folder they were started with.
    if (!std::getenv("VELORA_SHARED_TMPDIR")) setenv("VELORA_SHARED_TMPDIR", shared.c_str(), 1);
    std::string pattern = shared + "/velora-test-XXXXXX";
    if (char* dir = mkdtemp(pattern.data())) {
        const std::string root(dir);
        for (const char* sub : {"data", "config", "cache", "runtime", "tmp"})
            mkdir((root + "/" + sub).c_str(), 0700);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    }
}

}  // namespace velora::test
