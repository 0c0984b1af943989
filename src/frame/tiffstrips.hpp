// Decoding every strip of a TIFF file once before VIGRA reads it: libtiff's
// read errors on corrupt or short strips are ignored by VIGRA's decoder,
// which then returns uninitialised buffer bytes as pixels.
#pragma once

namespace imgop {

// Throws std::runtime_error when libtiff reports an error for any strip of
// the TIFF file open as fd. The errors are caught through handlers of this
// one TIFF handle only; libtiff's process-wide handlers are not touched.
void checkTiffStrips(int fd);

}  // namespace imgop
