/*
 * Wraps the profile store's save and delete, and the command sender, for the pages: a store
 * failure is written to the page's line sink and turned into an empty result or false, and a
 * failed send is only counted.
 */
#include "pages/page_context.hpp"

#include "profiles/profile_store.hpp"

namespace trelmar {

std::optional<std::string> save_page_profile(PageContext& ctx, DeviceKind kind, std::string_view name,
                                             std::string_view text, std::string_view failure) {
    Expected<std::string> stored = save_profile(ctx.profiles_dir, kind, name, text);
    if (!stored) {
        // The caller's prefix comes first, so by default the line reads "Failed to save profile: "
        // followed by the store's message.
        ctx.lines.err(std::string(failure) + stored.error());
        return std::nullopt;
    }
    return std::move(*stored);
}

bool delete_page_profile(PageContext& ctx, DeviceKind kind, std::string_view name) {
    if (Status<> gone = delete_profile(ctx.profiles_dir, kind, name); !gone) {
        ctx.lines.err("Failed to delete profile: " + gone.error());
        return false;
    }
    return true;
}

int send_all(const CommandSender& tx, std::vector<DeviceCommand> commands) {
    int failed = 0;
    for (DeviceCommand& c : commands)
        if (!tx.send(std::move(c))) ++failed;
    return failed;
}

}  // namespace trelmar
