#include "project/shape/shape_path_services.h"

#include "foundation/units/unit_num_ex.h"

namespace kx {

ShapePathServices ShapePathServices::standard() {
    ShapePathServices services;
    services.toDpFromMm = [](double mm) { return UnitNumEx::toDpFromMm(mm); };
    return services;
}

}  // namespace kx
