// The logger's filter directives and colour style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/logger.hpp"

namespace trelmar {
namespace {

// parse_log_filter splits on commas: a level word sets the default level, name=level sets one
// target, and each rejected entry adds one message to errors without stopping the parse.
TEST(Logger, Directives) {
    using spdlog::level::level_enum;
    // With no directives at all the default level is err and nothing is reported.
    auto p = parse_log_filter("");
    EXPECT_EQ(p.filter.default_level, spdlog::level::err);
    EXPECT_TRUE(p.errors.empty());

    // Entries that are blank after the split are skipped, not reported.
    p = parse_log_filter(" , ,");
    EXPECT_EQ(p.filter.default_level, spdlog::level::err);
    EXPECT_TRUE(p.errors.empty());

    p = parse_log_filter("debug,window=trace,http=off");
    EXPECT_EQ(p.filter.default_level, spdlog::level::debug);
    EXPECT_EQ(p.filter.level_for("window"), spdlog::level::trace);
    EXPECT_EQ(p.filter.level_for("http"), spdlog::level::off);
    EXPECT_EQ(p.filter.level_for("other"), spdlog::level::debug);

    // A bare target name turns that target up to trace and leaves the default at err.
    p = parse_log_filter("window");
    EXPECT_EQ(p.filter.level_for("window"), spdlog::level::trace);
    EXPECT_EQ(p.filter.default_level, spdlog::level::err);

    // Upper-case INFO is still read as a level. Window's own entry was rejected, so window falls
    // back to that default.
    p = parse_log_filter("window=loud,a=b=c,=info,we ird,INFO");
    EXPECT_EQ(p.errors,
              (std::vector<std::string>{"invalid logging directive 'window=loud'", "invalid logging directive 'a=b=c'",
                                        "invalid logging directive '=info'", "invalid logging directive 'we ird'"}));
    EXPECT_EQ(p.filter.default_level, spdlog::level::info);
    EXPECT_EQ(p.filter.level_for("window"), spdlog::level::info);
}

// install_logger reads the variable while it installs, so unsetting it straight after changes
// nothing. Each bad entry gives one warning on Err.
TEST(Logger, MalformedDirectivesWarnOnceEach) {
    ::setenv(kLogFilterVariable, "warn,bad=level", 1);
    CaptureSink sink;
    install_logger(sink);
    ::unsetenv(kLogFilterVariable);
    EXPECT_EQ(sink.lines(Stream::Err),
              std::vector<std::string>{"warning: invalid logging directive 'bad=level', ignoring it"});
    EXPECT_TRUE(sink.lines(Stream::Out).empty());
    EXPECT_EQ(library_log(kWindowLogTarget).level(), spdlog::level::warn);

    // A second install without the variable sets the library targets back to err and writes
    // nothing.
    CaptureSink quiet;
    install_logger(quiet);
    EXPECT_TRUE(quiet.entries().empty());
    EXPECT_EQ(library_log(kWindowLogTarget).level(), spdlog::level::err);
    EXPECT_EQ(library_log(kHttpLogTarget).level(), spdlog::level::err);
}

// Only the exact lower-case words are recognised; upper case and a null pointer both give Auto.
TEST(Logger, Style) {
    EXPECT_EQ(parse_log_style("always"), LogColor::Always);
    EXPECT_EQ(parse_log_style("never"), LogColor::Never);
    EXPECT_EQ(parse_log_style("auto"), LogColor::Auto);
    EXPECT_EQ(parse_log_style("ALWAYS"), LogColor::Auto);
    EXPECT_EQ(parse_log_style(nullptr), LogColor::Auto);
}

}  // namespace
}  // namespace trelmar
