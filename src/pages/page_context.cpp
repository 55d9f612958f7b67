#include "pages/page_context.hpp"

namespace trelmar {

int send_all(const CommandSender& tx, std::vector<DeviceCommand>& commands) {
    int failed = 0;
    for (DeviceCommand& c : commands)
        if (!tx.send(std::move(c))) ++failed;
    commands.clear();
    return failed;
}

}  // namespace trelmar
