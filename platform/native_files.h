// The file calls whose system services differ, for SystemFileSystem (files.cpp) alone: each half
// of the platform layer (platform_posix.cpp, platform_win32.cpp) gives them its own way.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::native {

// The device and inode, or the volume and file index, of what the name leads to.
FileIdentity identity_of(const std::string& path);

// `from` takes the name `to`, replacing a file of that name; false when it did not.
bool rename_replacing(const std::string& from, const std::string& to);

}  // namespace platform::native
