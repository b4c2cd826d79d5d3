#pragma once

#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace kx {

// dynamic_cast<To*>(from), with its answer kept for each most-derived type of `from`: within every
// object of one type, the part of type To (or its absence) lies at the same place. A cast walks
// the class tree comparing type names; a pass over the elements of a large design would spend most
// of its time there, and asks about a handful of kinds. For classes without virtual bases, whose
// layout is fixed by the most-derived type (also while a base is being built, when typeid names
// that base).
template <class To, class From>
To* kindCast(From* from) {
    static_assert(std::is_polymorphic_v<From>);
    if (!from) return nullptr;
    struct Place {
        const std::type_info* type;
        std::ptrdiff_t offset;
        bool castable;
    };
    thread_local std::vector<Place> places;
    const std::type_info* type = &typeid(*from);
    for (const Place& place : places) {
        if (place.type != type) continue;
        if (!place.castable) return nullptr;
        // The dynamic_cast below refuses a To less const than From: nothing is made writable here.
        return reinterpret_cast<To*>(const_cast<char*>(reinterpret_cast<const char*>(from) + place.offset));
    }
    To* to = dynamic_cast<To*>(from);
    places.push_back(Place{type,
                           to ? reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from) : 0,
                           to != nullptr});
    return to;
}

}  // namespace kx
