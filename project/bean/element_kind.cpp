/*
 * Resolves numeric element codes through one fixed table: find scans it for the row, and familyOf
 * reduces that row to its family.
 */
#include "project/bean/element_kind.h"

#include <array>

namespace kx {

namespace {

using Family = ElementKind::Family;
using Row = ElementKind::Row;

// A variable code may differ in family from its plain counterpart: qrCode is image, variableQrcode
// is text. A code listed twice would resolve to its earlier row, as find stops at the first match.
constexpr std::array kRows{
    Row{ElementKind::raw, "dataTypeRaw", Family::none},
    Row{ElementKind::path, "dataTypePath", Family::path},
    Row{ElementKind::group, "dataTypeGroup", Family::none},
    Row{ElementKind::text, "dataTypeText", Family::text},
    Row{ElementKind::pen, "dataTypePen", Family::path},
    Row{ElementKind::brush, "dataTypeBrush", Family::path},
    Row{ElementKind::svg, "dataTypeSvg", Family::path},
    Row{ElementKind::rectangle, "dataTypeRect", Family::path},
    Row{ElementKind::oval, "dataTypeOval", Family::path},
    Row{ElementKind::polygon, "dataTypePolygon", Family::path},
    Row{ElementKind::line, "dataTypeLine", Family::path},
    Row{ElementKind::pentagram, "dataTypePentagram", Family::path},
    Row{ElementKind::bitmap, "dataTypeBitmap", Family::image},
    Row{ElementKind::heart, "dataTypeLove", Family::path},
    Row{ElementKind::singleWord, "dataTypeSingleWord", Family::path},
    Row{ElementKind::qrCode, "dataTypeQRCode", Family::image},
    Row{ElementKind::barcode, "dataTypeBarcode", Family::image},
    Row{ElementKind::gcode, "dataTypeGcode", Family::path},
    Row{ElementKind::variableText, "dataTypeVariableText", Family::text},
    Row{ElementKind::variableQrcode, "dataTypeVariableQrcode", Family::text},
    Row{ElementKind::variableBarcode, "dataTypeVariableBarcode", Family::text},
};

}  // namespace

// The table has static storage, so this span and the pointers from find stay valid for the whole
// run.
std::span<const ElementKind::Row> ElementKind::rows() {
    return kRows;
}

const ElementKind::Row* ElementKind::find(qint64 mtype) {
    for (const Row& row : kRows) {
        if (row.code == mtype) return &row;
    }
    return nullptr;
}

// Family::none has two meanings: raw and group carry it in the table, and an unlisted code gets it
// too. Only find tells them apart, by returning null.
ElementKind::Family ElementKind::familyOf(qint64 mtype) {
    const Row* row = find(mtype);
    return row ? row->family : Family::none;
}

}  // namespace kx
