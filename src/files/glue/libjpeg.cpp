// libjpeg's error manager of the decoder and the encoder.
#include "files/glue/libjpeg.hpp"

#include <jerror.h>

namespace imgop {
namespace {

bool concernsMetadata(int code) {
    return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Level -1: a warning; higher levels are trace messages.
void onMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && !concernsMetadata(errors->pub.msg_code))
        errors->dataWarning = true;
}

void printNothing(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* quietErrors(JpegErrors* errors) {
    jpeg_error_mgr* manager = jpeg_std_error(&errors->pub);
    manager->error_exit = onError;
    manager->emit_message = onMessage;
    manager->output_message = printNothing;
    return manager;
}

}  // namespace imgop
