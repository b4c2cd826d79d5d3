#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kx {

// Raised when a record cannot be read from or written to JSON. It names the record and the key, and
// for an item of a list the list and the item's index ("data[17]"), so the caller can tell the user
// which part of a project is damaged instead of just "bad file".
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

    // The same error seen from the list that holds the failing record: list "data", index 17 turns
    // "variables[2]" into "data[17].variables[2]".
    BeanJsonError inItem(const std::string& list, std::size_t index) const;
    // The same error seen from the field that holds the failing text ("laserOptions").
    BeanJsonError inField(const std::string& field) const;

    Reason reason() const { return reason_; }
    const std::string& record() const { return record_; }
    const std::string& key() const { return key_; }
    // Where the failing record sits inside the outer one, empty for the outer record itself.
    const std::string& where() const { return where_; }

private:
    BeanJsonError(const BeanJsonError& inner, std::string where);

    Reason reason_;
    std::string record_;
    std::string key_;
    std::string detail_;
    std::string where_;
};

}  // namespace kx
