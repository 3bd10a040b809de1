// What every step of the table and memo writers returns: they print nothing and throw nothing,
// and the program that uses them words the message.
#pragma once

namespace dbf {

enum class Status {
  Ok,
  CantCreate,    // the file could not be created
  NoMemory,      // no buffer for the file
  WriteFailed,   // a write or the close failed (a full disk, a file size limit)
  FieldDiffers,  // a field given for a table being added to is not the table's (see fields_given())
};

}  // namespace dbf
