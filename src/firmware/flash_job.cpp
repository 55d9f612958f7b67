#include "firmware/flash_job.hpp"

#include <utility>

namespace trelmar {

FirmwareFlashJob start_flash_job(const FlashRequest& request, const CommandSender& command_tx,
                                 const FlashThreadStarter& start) {
    FirmwareFlashJob job{request.device_name, make_flash_status(), request};
    start(FlashTask{command_tx, request.firmware_path, job.flash_status, request.bootloader_release,
                    request.device_kind, request.in_bootloader});
    return job;
}

bool flash_running(const std::optional<FirmwareFlashJob>& job) {
    return job && job->flash_status && !read_flash_status(*job->flash_status).finished();
}

bool flash_holds_window(const std::optional<FirmwareFlashJob>& job) {
    if (!job || !job->flash_status) return false;
    const FlashStatus status = read_flash_status(*job->flash_status);
    return status.is<FlashStatus::Rebooting>() || status.is<FlashStatus::WaitingForDevice>() ||
           status.is<FlashStatus::Flashing>();
}

}  // namespace trelmar
