#include "project/product/kx_constants.h"

#include <array>

#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

struct KindName {
    qint64 code;
    const char* key;
    QString (*text)();
};

constexpr std::array kKindNames{
    KindName{0, "dataTypeRaw", &TQModule::dataTypeRaw},
    KindName{7, "dataTypePath", &TQModule::dataTypePath},
    KindName{10, "dataTypeGroup", &TQModule::dataTypeGroup},
    KindName{10001, "dataTypeText", &TQModule::dataTypeText},
    KindName{10002, "dataTypePen", &TQModule::dataTypePen},
    KindName{10003, "dataTypeBrush", &TQModule::dataTypeBrush},
    KindName{10004, "dataTypeSvg", &TQModule::dataTypeSvg},
    KindName{10005, "dataTypeRect", &TQModule::dataTypeRect},
    KindName{10006, "dataTypeOval", &TQModule::dataTypeOval},
    KindName{10007, "dataTypePolygon", &TQModule::dataTypePolygon},
    KindName{10008, "dataTypeLine", &TQModule::dataTypeLine},
    KindName{10009, "dataTypePentagram", &TQModule::dataTypePentagram},
    KindName{10010, "dataTypeBitmap", &TQModule::dataTypeBitmap},
    KindName{10012, "dataTypeLove", &TQModule::dataTypeLove},
    KindName{10013, "dataTypeSingleWord", &TQModule::dataTypeSingleWord},
    KindName{10015, "dataTypeQRCode", &TQModule::dataTypeQRCode},
    KindName{10016, "dataTypeBarcode", &TQModule::dataTypeBarcode},
    KindName{10020, "dataTypeGcode", &TQModule::dataTypeGcode},
    KindName{10030, "dataTypeVariableText", &TQModule::dataTypeVariableText},
    KindName{10031, "dataTypeVariableQrcode", &TQModule::dataTypeVariableQrcode},
    KindName{10032, "dataTypeVariableBarcode", &TQModule::dataTypeVariableBarcode},
};
constexpr KindName kOthers{-1, "others", &TQModule::others};

const KindName& find(qint64 mtype) {
    for (const KindName& kind : kKindNames) {
        if (kind.code == mtype) return kind;
    }
    return kOthers;
}

}  // namespace

QString KXConstants::getDataTypeName(const QWidget* context, qint64 mtype) {
    // Every window shares the application's one language.
    (void)context;
    return find(mtype).text();
}

QString KXConstants::getDataTypeKey(qint64 mtype) {
    return QString::fromLatin1(find(mtype).key);
}

}  // namespace kx
