#pragma once

#include <functional>
#include <optional>

namespace kx {

struct CropControllerDelegate {
    std::function<void(bool oval)> onCrop;
    std::function<void(std::optional<double> ratio)> onChangeAspectRatio;
    std::function<void(bool circle)> onChangeWithCircleUi;
};

// The owning screen's handle on a crop editor; the editor installs the delegate when it starts.
// Every operation throws RInvalidException while no editor is attached.
class CropController {
public:
    // The owner is whoever installs the delegate; only it can take it away again, so an editor
    // that goes after its successor attached leaves the successor in place.
    void setDelegate(CropControllerDelegate delegate, const void* owner = nullptr) {
        delegate_ = std::move(delegate);
        owner_ = owner;
    }
    void clearDelegate() {
        delegate_.reset();
        owner_ = nullptr;
    }
    void clearDelegate(const void* owner) {
        if (owner_ == owner) clearDelegate();
    }
    bool isAttached() const { return delegate_.has_value(); }

    void crop();
    void cropCircle();
    // Width / height, or nothing for a free area.
    void setAspectRatio(std::optional<double> ratio);
    void setWithCircleUi(bool circle);

private:
    const CropControllerDelegate& delegate() const;

    std::optional<CropControllerDelegate> delegate_;
    const void* owner_ = nullptr;
};

}  // namespace kx
