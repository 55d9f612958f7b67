#pragma once
// The process-wide logger for the libraries' messages (window system,
// renderer, HTTP client). The program's own progress and failure lines never
// go through it: they are written directly as single lines.
//
// TRELMAR_LOG holds comma-separated directives, each "LEVEL", "TARGET" or
// "TARGET=LEVEL" with LEVEL one of off, error, warn, info, debug, trace
// (a bare TARGET lets everything of it through). A bare LEVEL sets the level
// of every target without a directive of its own. Unset or without any
// directive: errors only. TRELMAR_LOG_STYLE: "always", "never", or anything
// else for colour when standard error is a terminal and NO_COLOR is unset.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/output.hpp"

namespace trelmar {

inline constexpr const char* kLogFilterVariable = "TRELMAR_LOG";
inline constexpr const char* kLogStyleVariable = "TRELMAR_LOG_STYLE";

// The targets library messages are logged under.
inline constexpr std::string_view kWindowLogTarget = "window";
inline constexpr std::string_view kHttpLogTarget = "http";

struct LogFilter {
    spdlog::level::level_enum default_level = spdlog::level::err;
    std::map<std::string, spdlog::level::level_enum, std::less<>> targets;
    spdlog::level::level_enum level_for(std::string_view target) const;
};

struct ParsedLogFilter {
    LogFilter filter;
    std::vector<std::string> errors;  // one per malformed directive
};

ParsedLogFilter parse_log_filter(std::string_view directives);

enum class LogColor { Always, Never, Auto };
LogColor parse_log_style(const char* value);

// Reads both variables, writes "warning: {}, ignoring it" to `warnings` for
// each malformed directive, and installs loggers for the known targets.
void install_logger(LineSink& warnings);

// The logger of `target` (the default logger for an unknown target).
spdlog::logger& library_log(std::string_view target);

}  // namespace trelmar
