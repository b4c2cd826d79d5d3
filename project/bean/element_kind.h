#pragma once

#include <QtGlobal>
#include <span>

namespace kx {

// The kind code of an element record (its `mtype`). An unscoped enum inside a struct: the codes
// compare and assign with the record's integer field as they are, yet are always written by name.
struct ElementKind {
    enum Code : qint64 {
        raw = 0,
        path = 7,
        group = 10,
        text = 10001,
        pen = 10002,
        brush = 10003,
        svg = 10004,
        rectangle = 10005,
        oval = 10006,
        polygon = 10007,
        line = 10008,
        pentagram = 10009,
        bitmap = 10010,
        heart = 10012,
        singleWord = 10013,
        qrCode = 10015,
        barcode = 10016,
        gcode = 10020,
        variableText = 10030,
        variableQrcode = 10031,
        variableBarcode = 10032,
    };

    // Which element class shows a record of the kind; none for kinds no element is made from.
    enum class Family { none, path, text, image };

    struct Row {
        Code code;
        // The message key of the kind's name in the texts module.
        const char* key;
        Family family;
    };

    // Every kind, in code order.
    static std::span<const Row> rows();
    // The row of a kind; none for a code that names no kind.
    static const Row* find(qint64 mtype);
    static Family familyOf(qint64 mtype);
};

}  // namespace kx
