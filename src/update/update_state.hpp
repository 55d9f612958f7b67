#pragma once
// The software-update check's answer and progress, shared between the
// interface and the HTTP client's thread.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/locked.hpp"

namespace trelmar {

// The change log's lines, one each in display order. Every copy shares the
// one list, which never changes: the interface's copy of the state once a
// frame costs the same however long the log is, and `identity` tells the
// interface when it holds a different list.
class ChangeLog {
public:
    ChangeLog() = default;
    ChangeLog(std::vector<std::string> lines)  // NOLINT: a list of lines is a change log
        : lines_(std::make_shared<const std::vector<std::string>>(std::move(lines))) {}
    ChangeLog(std::initializer_list<std::string> lines) : ChangeLog(std::vector<std::string>(lines)) {}

    const std::vector<std::string>& lines() const { return lines_ ? *lines_ : no_lines(); }
    std::size_t size() const { return lines().size(); }
    bool empty() const { return lines().empty(); }
    const std::string& operator[](std::size_t i) const { return lines()[i]; }
    auto begin() const { return lines().begin(); }
    auto end() const { return lines().end(); }
    // The same for every copy of one list, different between lists.
    std::shared_ptr<const void> identity() const { return lines_; }

    bool operator==(const ChangeLog& o) const { return lines() == o.lines(); }

private:
    static const std::vector<std::string>& no_lines() {
        static const std::vector<std::string> none;
        return none;
    }
    std::shared_ptr<const std::vector<std::string>> lines_;
};

// The update endpoint's JSON answer, fields in its order. The version and
// each change-log line hold at most kOutsideTextChars characters
// (parse_update_data cuts longer ones).
struct UpdateData {
    std::string version;  // the newest program version, e.g. "2.2.0"
    ChangeLog changelog;
    std::string download_url;  // the download page, opened in the browser
    bool operator==(const UpdateData&) const = default;
};

// Never saved: every start begins with everything false or empty.
struct UpdateState {
    bool checking = false;               // a check is running
    std::optional<std::string> message;  // the last outcome when it was not a newer version
    std::optional<UpdateData> info;      // the last answer naming a version other than ours
    bool update_available = false;       // the update window is to be shown
    bool operator==(const UpdateState&) const = default;
};

using SharedUpdateState = Locked<UpdateState>;
using UpdateStateHandle = std::shared_ptr<SharedUpdateState>;

inline UpdateStateHandle make_update_state() { return std::make_shared<SharedUpdateState>(); }

}  // namespace trelmar
