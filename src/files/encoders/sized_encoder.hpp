// The part of the library's own encoders that VIGRA's export drives the same
// way for every format: it records the sizes and accepts one sample type.
#pragma once

#include <string>

#include <vigra/codec.hxx>

#include "files/encoders/write_failure.hpp"

namespace imgop {

class SizedEncoder : public vigra::Encoder {
public:
    // fileType: the name getFileType() reports; sampleType: VIGRA's name of
    // the only pixel type accepted; refusal: the message for any other.
    SizedEncoder(const char* fileType, const char* sampleType, const char* refusal)
        : fileType_(fileType), sampleType_(sampleType), refusal_(refusal) {}

    void init(const std::string&) override {}
    std::string getFileType() const override { return fileType_; }
    unsigned getOffset() const override { return bands_; }
    void setWidth(unsigned width) override { width_ = width; }
    void setHeight(unsigned height) override { height_ = height; }
    void setNumBands(unsigned bands) override { bands_ = bands; }
    void setCompressionType(const std::string&, int) override {}
    void setPixelType(const std::string& type) override {
        if (type != sampleType_)
            failWrite(refusal_);
    }

protected:
    unsigned width_ = 0, height_ = 0, bands_ = 0;

private:
    const char* fileType_;
    const char* sampleType_;
    const char* refusal_;
};

}  // namespace imgop
