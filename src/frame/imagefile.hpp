// Opening image files for reading: the one place every query and import
// goes through before VIGRA parses a file.
#pragma once

#include <vigra/imageinfo.hxx>

namespace imgop {

// True when `path` names a regular file (not a directory, FIFO or device).
bool isRegularFile(const char* path);

// Opens the file's header. Throws std::runtime_error when the path is not a
// regular file, and whatever VIGRA throws for an unreadable one.
vigra::ImageImportInfo openImportInfo(const char* path);

}  // namespace imgop
