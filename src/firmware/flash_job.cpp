#include "firmware/flash_job.hpp"

#include <utility>

namespace trelmar {

namespace {

FirmwareFlashJob start_run(const FlashRequest& request, FlashStatusHandle status, const CommandSender& command_tx,
                           const FlashThreadStarter& start) {
    FirmwareFlashJob job{request.device_name, std::move(status), request};
    start(FlashTask{command_tx, request.firmware_path, job.flash_status, request.bootloader_release,
                    request.device_kind, request.in_bootloader});
    return job;
}

}  // namespace

FirmwareFlashJob start_flash_job(const FlashRequest& request, const CommandSender& command_tx,
                                 const FlashThreadStarter& start) {
    // A device that sits in its bootloader already stays there after any
    // failure of the run, so the job starts with the mark set.
    return start_run(request, make_flash_status(request.in_bootloader), command_tx, start);
}

FirmwareFlashJob retry_flash_job(const FirmwareFlashJob& job, const CommandSender& command_tx,
                                 const FlashThreadStarter& start) {
    const bool asked = job.flash_status && read_flash_progress(*job.flash_status).reboot_requested;
    // Seeded before the thread exists: it only ever sets the mark.
    return start_run(job.request, make_flash_status(asked), command_tx, start);
}

bool flash_running(const std::optional<FirmwareFlashJob>& job) {
    return job && job->flash_status && !read_flash_status(*job->flash_status).finished();
}

}  // namespace trelmar
