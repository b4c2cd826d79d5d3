#pragma once

#include <stdexcept>
#include <string>

namespace kx {

// Raised when a record cannot be read from or written to JSON. It names the record and the key so the
// caller can tell the user which part of a project is damaged instead of just "bad file".
class BeanJsonError : public std::runtime_error {
public:
    enum class Reason {
        Malformed,     // the text is not JSON
        NotAnObject,   // a record (or a list of records) has the wrong shape
        MissingKey,    // a required key is absent
        WrongKind,     // a value of another kind, or null where a value is required
        OutOfRange,    // a number that does not fit the field
        NotEncodable,  // a value JSON cannot hold (NaN, infinity)
    };

    BeanJsonError(Reason reason, std::string record, std::string key, const std::string& detail);

    Reason reason() const { return reason_; }
    const std::string& record() const { return record_; }
    const std::string& key() const { return key_; }

private:
    Reason reason_;
    std::string record_;
    std::string key_;
};

}  // namespace kx
