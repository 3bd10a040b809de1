// The file calls whose system services differ, for SystemFileSystem (files.cpp) alone: each half
// of the platform layer (platform_posix.cpp, platform_win32.cpp) gives them its own way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/open_mode.h"
#include "platform/platform.h"

namespace platform::native {

// The device and inode, or the volume and file index, of what the name leads to.
FileIdentity identity_of(const std::string& path);

// `from` takes the name `to`, replacing a file of that name; false when it did not.
bool rename_replacing(const std::string& from, const std::string& to);

// A descriptor of `path` opened for reading; -1 when it cannot be opened. Opening a named pipe
// waits for no writer: the first read waits instead, where an interrupt ends the wait.
int open_for_reading(const std::string& path);

// A descriptor of `path` opened for writing in `mode` (Create, CreateNew, Update or CreateHeld)
// that holds the file's writer lock until it is closed, so that no other run writes the file
// meanwhile: Create empties the file only once the lock is had. -1 when the file cannot be
// opened, or another process's writer holds it.
int open_for_writing(const std::string& path, OpenMode mode);

// What was written through the descriptor, on the disk itself (fdatasync, FlushFileBuffers); true
// for what has no disk behind it (a pipe, a device).
bool sync_descriptor(int fd);
// Disk space for `length` bytes from `offset` set aside ahead of the writes that fill it, the
// file's size kept (fallocate with FALLOC_FL_KEEP_SIZE); false where the system or its file
// system sets none aside, which changes nothing but the speed. Windows: none.
bool reserve_space(int fd, std::int64_t offset, std::int64_t length);
// The space set aside beyond the file's end given back: the file cut to the size it has.
bool give_back_reserved_space(int fd);
// The entries of the folder holding `path` on the disk itself.
bool sync_folder(const std::string& path);

// Whether a writer of another process (open_for_writing) holds the file now.
bool held_by_a_writer(const std::string& path);

}  // namespace platform::native
