// JPEG written with libjpeg as VIGRA's JPEG encoder writes it: the
// library's defaults (quality 75), the floating-point DCT, every component
// sampled 1x1. The
// compressed bytes go to the descriptor through a destination of our own
// that checks every write; an error of libjpeg or of a write jumps back
// here, and libjpeg's messages are dropped.
#include <stdexcept>
#include <vector>

#include "files/encoders/encoders.hpp"
#include "files/encoders/replacement.hpp"
#include "files/encoders/sized_encoder.hpp"
#include "files/encoders/write_failure.hpp"
#include "files/glue/libjpeg.hpp"

namespace imgop {
namespace {

// The output buffer, emptied into the descriptor. A failed write jumps
// back like an error of libjpeg (nothing may throw through its frames).
struct Sink {
    jpeg_destination_mgr pub;  // first: libjpeg passes &pub
    int fd;
    JpegErrors* errors;
    unsigned char buffer[64 * 1024];
};

Sink* sinkOf(j_compress_ptr info) { return reinterpret_cast<Sink*>(info->dest); }

void emit(j_compress_ptr info, std::size_t n) {
    Sink* sink = sinkOf(info);
    if (!writeFully(sink->fd, sink->buffer, n))
        std::longjmp(sink->errors->jump, 1);
    sink->pub.next_output_byte = sink->buffer;
    sink->pub.free_in_buffer = sizeof sink->buffer;
}

void startSink(j_compress_ptr info) {
    sinkOf(info)->pub.next_output_byte = sinkOf(info)->buffer;
    sinkOf(info)->pub.free_in_buffer = sizeof sinkOf(info)->buffer;
}

boolean emptySink(j_compress_ptr info) {
    emit(info, sizeof sinkOf(info)->buffer);
    return TRUE;
}

void finishSink(j_compress_ptr info) {
    emit(info, sizeof sinkOf(info)->buffer - sinkOf(info)->pub.free_in_buffer);
}

class JpegEncoder : public SizedEncoder {
public:
    explicit JpegEncoder(int fd)
        : SizedEncoder("JPEG", "UINT8", "JPEG is written with 8-bit samples only") {
        info_.err = quietErrors(&errors_);
        sink_.fd = fd;
        sink_.errors = &errors_;
        sink_.pub.init_destination = startSink;
        sink_.pub.empty_output_buffer = emptySink;
        sink_.pub.term_destination = finishSink;
        if (setjmp(errors_.jump))
            failWrite("JPEG cannot be created");
        jpeg_create_compress(&info_);
        created_ = true;
        info_.dest = &sink_.pub;
    }
    ~JpegEncoder() override {
        if (created_)
            jpeg_destroy_compress(&info_);
    }

    void finalizeSettings() override {
        row_.assign(std::size_t(width_) * bands_, 0);
        info_.image_width = width_;
        info_.image_height = height_;
        info_.input_components = int(bands_);
        info_.in_color_space = bands_ == 1 ? JCS_GRAYSCALE : JCS_RGB;
        if (setjmp(errors_.jump))
            failWrite("JPEG cannot be started");
        jpeg_set_defaults(&info_);
        info_.dct_method = JDCT_FLOAT;
        for (int i = 0; i < MAX_COMPONENTS; ++i) {
            info_.comp_info[i].h_samp_factor = 1;
            info_.comp_info[i].v_samp_factor = 1;
        }
        jpeg_start_compress(&info_, TRUE);
    }

    void* currentScanlineOfBand(unsigned band) override { return row_.data() + band; }

    void nextScanline() override {
        JSAMPROW row = row_.data();
        if (setjmp(errors_.jump))
            failWrite("JPEG row cannot be written");
        jpeg_write_scanlines(&info_, &row, 1);
    }

    void close() override {
        if (setjmp(errors_.jump))
            failWrite("JPEG cannot be finished");
        jpeg_finish_compress(&info_);
    }
    void abort() override {}

private:
    jpeg_compress_struct info_{};
    JpegErrors errors_{};
    Sink sink_{};
    bool created_ = false;
    std::vector<JSAMPLE> row_;
};

}  // namespace

std::unique_ptr<vigra::Encoder> jpegEncoder(int fd) { return std::make_unique<JpegEncoder>(fd); }

}  // namespace imgop
