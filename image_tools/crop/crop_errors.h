#pragma once

#include <QException>

namespace kx {

// Failures of decoding and cutting. QExceptions so that they cross QtConcurrent workers with their
// type intact and reach the waiting side.
class CropError : public QException {
public:
    explicit CropError(const char* what) : what_(what) {}
    const char* what() const noexcept override { return what_; }
    void raise() const override { throw *this; }
    CropError* clone() const override { return new CropError(*this); }

private:
    const char* what_;
};

// The decoder rejected the bytes.
class InvalidInputFormatError : public CropError {
public:
    InvalidInputFormatError() : CropError("InvalidInputFormatError") {}
    void raise() const override { throw *this; }
    InvalidInputFormatError* clone() const override { return new InvalidInputFormatError(*this); }
};

// The rectangle does not lie within the picture.
class InvalidRectError : public CropError {
public:
    InvalidRectError() : CropError("InvalidRectError") {}
    void raise() const override { throw *this; }
    InvalidRectError* clone() const override { return new InvalidRectError(*this); }
};

// The bottom-right corner lies left of or above the top-left one.
class NegativeSizeError : public CropError {
public:
    NegativeSizeError() : CropError("NegativeSizeError") {}
    void raise() const override { throw *this; }
    NegativeSizeError* clone() const override { return new NegativeSizeError(*this); }
};

}  // namespace kx
