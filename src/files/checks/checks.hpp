// One header check per format; each throws std::runtime_error when the file
// is refused. The rules each enforces open its source file.
#pragma once

#include "files/checks/bytes.hpp"

namespace imgop {
namespace formats {

void checkBmp(const FileBytes& file);
void checkGif(const FileBytes& file);
void checkPnm(const FileBytes& file);
void checkSun(const FileBytes& file);
void checkViff(const FileBytes& file);
void checkHdr(const FileBytes& file);
void checkTiff(const FileBytes& file);
void checkExr(const FileBytes& file);
void checkPng(const FileBytes& file);
void checkJpeg(const FileBytes& file);

}  // namespace formats
}  // namespace imgop
