// The image formats the file layer reads and writes: a query or import
// tells them by their magic bytes, an export by the path's extension.
#pragma once

namespace imgop {

enum class ImageFormat { Bmp, Exr, Gif, Hdr, Jpeg, Png, Pnm, Sun, Tiff, Viff };

}  // namespace imgop
