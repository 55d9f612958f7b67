#pragma once
#include <string>

namespace trelmar {

// "No such file or directory (os error 2)": the system's description of the
// error number, then the number itself.
std::string os_error_text(int error_number);

}  // namespace trelmar
