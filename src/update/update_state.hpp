#pragma once
// The software-update check's answer and progress, shared between the
// interface and the HTTP client's thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/locked.hpp"

namespace trelmar {

// The update endpoint's JSON answer, fields in its order.
struct UpdateData {
    std::string version;                 // the newest program version, e.g. "2.2.0"
    std::vector<std::string> changelog;  // one line each, in display order
    std::string download_url;            // the download page, opened in the browser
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
