#pragma once

namespace kx {

// The canvas settings in the key-value store; every getter reads the store anew.
class TqCanvasKeys {
public:
    static constexpr const char* kEngraveType = "engraveType";
    static constexpr const char* kEngraveLayer = "engraveLayer";
    static constexpr const char* kPreviewBrightness = "previewBrightness";
    static constexpr const char* kImportTipMaxWidth = "importTipMaxWidth";
    static constexpr const char* kIsShowImageOutline = "isShowImageOutline";

    int engraveType() const;
    int engraveLayer() const;
    int previewBrightness() const;
    // The size limit of imports in mm: smaller for the small engraver model.
    double importTipMaxSize() const;
    int isShowImageOutline() const;
};

inline TqCanvasKeys tqCanvasKeys;

}  // namespace kx
