#pragma once

#include <stdexcept>

namespace tq {

// Ends one operation; its text becomes the failure reply. The worker thread carries on.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tq
