// OpenMode, how a file is opened: by a FileSystem (files.h) and by each half of the platform layer
// (native_files.h), so that neither header needs the other for it.
#pragma once

namespace platform {

enum class OpenMode {
  Read,       // an existing file, for reading
  Create,     // created or truncated, for writing
  CreateNew,  // created for writing only where no file, folder or link of that name exists
  Update,     // an existing file, for reading and writing without truncation
  // Created as CreateNew, for writing and reading back, and held by the File alone: the name is
  // removed at once (on Windows the file goes when it is closed), so that nothing put in its
  // place is ever read, and the file goes however the process ends.
  CreateHeld,
};

}  // namespace platform
