#include "project/product/kx_constants.h"

#include <array>

namespace kx {

namespace {

struct KindName {
    qint64 code;
    const char* key;
    const char* english;
    const char* chinese;
};

// The one place these texts live until the texts module takes them over.
constexpr std::array kKindNames{
    KindName{0, "dataTypeRaw", "Raw Data", "真实数据"},
    KindName{7, "dataTypePath", "Path", "Path数据"},
    KindName{10, "dataTypeGroup", "Group", "组合元素"},
    KindName{10001, "dataTypeText", "Text", "文本"},
    KindName{10002, "dataTypePen", "Pen", "钢笔"},
    KindName{10003, "dataTypeBrush", "Brush", "画笔"},
    KindName{10004, "dataTypeSvg", "SVG", "SVG数据"},
    KindName{10005, "dataTypeRect", "Rectangle", "矩形"},
    KindName{10006, "dataTypeOval", "Oval", "椭圆"},
    KindName{10007, "dataTypePolygon", "Polygon", "多边形"},
    KindName{10008, "dataTypeLine", "Line", "线条"},
    KindName{10009, "dataTypePentagram", "Star", "星星"},
    KindName{10010, "dataTypeBitmap", "Bitmap", "图片"},
    KindName{10012, "dataTypeLove", "Heart Shape", "爱心"},
    KindName{10013, "dataTypeSingleWord", "Single Word", "单线字"},
    KindName{10015, "dataTypeQRCode", "QRCode", "二维码"},
    KindName{10016, "dataTypeBarcode", "Barcode", "条形码"},
    KindName{10020, "dataTypeGcode", "GCODE", "GCODE数据"},
    KindName{10030, "dataTypeVariableText", "Variable Text", "变量文本"},
    KindName{10031, "dataTypeVariableQrcode", "Variable QRcode", "变量二维码"},
    KindName{10032, "dataTypeVariableBarcode", "Variable Barcode", "变量条形码"},
};
constexpr KindName kOthers{-1, "others", "Others", "其他"};

const KindName& find(qint64 mtype) {
    for (const KindName& kind : kKindNames) {
        if (kind.code == mtype) return kind;
    }
    return kOthers;
}

}  // namespace

QString KXConstants::getDataTypeName(const QLocale& locale, qint64 mtype) {
    const KindName& kind = find(mtype);
    return QString::fromUtf8(locale.language() == QLocale::Chinese ? kind.chinese : kind.english);
}

QString KXConstants::getDataTypeKey(qint64 mtype) {
    return QString::fromLatin1(find(mtype).key);
}

}  // namespace kx
