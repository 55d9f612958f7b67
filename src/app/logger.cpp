/*
 * Turns the filter variable's comma-separated directives into a default level plus per-target
 * levels, keeping one error text for each malformed directive. It picks a colour mode from the
 * style variable, NO_COLOR and whether standard error is a terminal. It then builds a single
 * standard-error sink that the default logger and each known target's logger share. library_log
 * hands out a target's logger only after install_logger has registered it; before that it returns
 * the default logger.
 */
#include "app/logger.hpp"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace trelmar {

namespace {

// Strips only spaces and tabs, so a directive carrying any other whitespace fails valid_target or
// parse_level.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view word) {
    std::string w;
    // Lower-cases ASCII only, so "WARN" and "Warn" match, while "warning" still yields nullopt.
    for (char c : word) w.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (w == "off") return spdlog::level::off;
    if (w == "error") return spdlog::level::err;
    if (w == "warn") return spdlog::level::warn;
    if (w == "info") return spdlog::level::info;
    if (w == "debug") return spdlog::level::debug;
    if (w == "trace") return spdlog::level::trace;
    return std::nullopt;
}

// Letters, digits, '_', ':', '-' and '.' only; an empty target is refused.
bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

}  // namespace

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
    auto it = targets.find(target);
    return it != targets.end() ? it->second : default_level;
}

ParsedLogFilter parse_log_filter(std::string_view directives) {
    ParsedLogFilter out;
    std::size_t pos = 0;
    // The `<=` visits the piece after the last comma, and the single empty piece of an empty
    // string. For "a,,b" that gives "a", "" (skipped) and "b"; pos = end + 1 then passes the size
    // and ends the loop.
    while (pos <= directives.size()) {
        std::size_t end = directives.find(',', pos);
        if (end == std::string_view::npos) end = directives.size();
        const std::string_view raw = directives.substr(pos, end - pos);
        const std::string_view d = trim(raw);
        pos = end + 1;
        if (d.empty()) continue;
        const std::size_t eq = d.find('=');
        if (eq == std::string_view::npos) {
            // A level name wins over a target name, so a bare "debug" sets the default level and
            // never names a target. For "warn, http=debug, window": default warn, http debug,
            // window trace.
            if (auto level = parse_level(d))
                out.filter.default_level = *level;
            else if (valid_target(d))
                out.filter.targets[std::string(d)] = spdlog::level::trace;
            else
                out.errors.push_back("invalid logging directive '" + std::string(d) + "'");
            continue;
        }
        const std::string_view target = trim(d.substr(0, eq));
        const std::string_view level_text = trim(d.substr(eq + 1));
        const auto level = parse_level(level_text);
        if (!valid_target(target) || !level || level_text.find('=') != std::string_view::npos) {
            out.errors.push_back("invalid logging directive '" + std::string(d) + "'");
            continue;
        }
        // A later directive for the same target overwrites an earlier one: "http=warn,http=debug"
        // leaves debug.
        out.filter.targets[std::string(target)] = *level;
    }
    return out;
}

LogColor parse_log_style(const char* value) {
    if (value == nullptr) return LogColor::Auto;
    const std::string_view v(value);
    if (v == "always") return LogColor::Always;
    if (v == "never") return LogColor::Never;
    return LogColor::Auto;
}

void install_logger(LineSink& warnings) {
    const char* directives = std::getenv(kLogFilterVariable);
    ParsedLogFilter parsed = parse_log_filter(directives != nullptr ? directives : "");
    // Malformed directives are reported, then ignored, before any logger exists.
    for (const std::string& e : parsed.errors) warnings.err("warning: " + e + ", ignoring it");

    spdlog::color_mode mode = spdlog::color_mode::automatic;
    switch (parse_log_style(std::getenv(kLogStyleVariable))) {
        case LogColor::Always: mode = spdlog::color_mode::always; break;
        case LogColor::Never: mode = spdlog::color_mode::never; break;
        case LogColor::Auto: {
            const char* no_color = std::getenv("NO_COLOR");
            // Auto colours only when NO_COLOR is unset or empty and standard error is a terminal;
            // otherwise colour is off.
            const bool allowed = (no_color == nullptr || *no_color == '\0') && ::isatty(STDERR_FILENO) == 1;
            mode = allowed ? spdlog::color_mode::automatic : spdlog::color_mode::never;
            break;
        }
    }
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    // Timestamps are in UTC, hence the literal Z; %^ and %$ bound the coloured level name.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %n] %v",
                                                                    spdlog::pattern_time_type::utc));

    auto fallback = std::make_shared<spdlog::logger>("trelmar", sink);
    fallback->set_level(parsed.filter.default_level);
    // Flushes after every message, since trace is the lowest level.
    fallback->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(fallback);
    for (std::string_view target : {kWindowLogTarget, kHttpLogTarget}) {
        auto logger = std::make_shared<spdlog::logger>(std::string(target), sink);
        logger->set_level(parsed.filter.level_for(target));
        logger->flush_on(spdlog::level::trace);
        // spdlog refuses to register a name it already holds, so dropping first lets
        // install_logger run more than once.
        spdlog::drop(std::string(target));
        spdlog::register_logger(logger);
    }
}

spdlog::logger& library_log(std::string_view target) {
    if (auto logger = spdlog::get(std::string(target))) return *logger;
    return *spdlog::default_logger_raw();
}

}  // namespace trelmar
