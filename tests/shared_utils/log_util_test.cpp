#include "platform/logging/log_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace velora;

namespace {
std::string capture(bool debugBuild) {
    std::FILE* f = std::tmpfile();
    Logger logger(debugBuild, f);
    logger.write(Logger::Level::Info, QStringLiteral("登录成功"));
    logger.write(Logger::Level::Fatal, QStringLiteral("line one\nline two"));
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    std::fclose(f);
    return out;
}
}  // namespace

TEST(Log, ReleaseBuildPrintsNothing) { EXPECT_EQ(capture(false), ""); }

TEST(Log, DebugBuildPrintsEveryLevelWithoutAborting) {
    const std::string out = capture(true);
    EXPECT_NE(out.find("[I "), std::string::npos);
    EXPECT_NE(out.find("登录成功"), std::string::npos);
    EXPECT_NE(out.find("[F "), std::string::npos);
    EXPECT_NE(out.find("\n    line two"), std::string::npos);
}
