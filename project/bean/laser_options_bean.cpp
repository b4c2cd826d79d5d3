/*
 * Reads, writes and prints a laser layer record by expanding one field list in three ways, so a
 * field added to that list reaches all three. The layers of a new project are also built here.
 */
#include "project/bean/laser_options_bean.h"

#include "project/bean/bean_field_io.h"

namespace kx {

LaserOptionsBean LaserOptionsBean::fromJson(const Json& json) {
    BeanField::requireObject(json, kRecordName);
    BeanField::ObjectReader reader(json, kRecordName);
    LaserOptionsBean bean;
    KX_LASER_OPTIONS_BEAN_FIELDS(KX_BEAN_FIELD_READ)
    return bean;
}

Json LaserOptionsBean::toJson() const {
    Json json = Json::object();
    KX_LASER_OPTIONS_BEAN_FIELDS(KX_BEAN_FIELD_WRITE)
    return json;
}

void LaserOptionsBean::printJson(std::string& out, int level) const {
    BeanField::ObjectPrinter printer(out, level);
    KX_LASER_OPTIONS_BEAN_FIELDS(KX_BEAN_FIELD_PRINT)
    printer.finish();
}

QList<LaserOptionsBean> LaserOptionsBean::defaultLayerList() {
    struct Layer {
        const char* id;
        qint64 dpi;
    };
    static constexpr Layer kLayers[] = {{kLayerLine, 20}, {kLayerFill, 13}, {kLayerPicture, 13}};
    QList<LaserOptionsBean> list;
    for (const Layer& layer : kLayers) {
        // Only the four fields below are set, and the others stay as a new record has them. Line
        // gets dpi 20, fill and picture 13.
        LaserOptionsBean bean;
        bean.layerId = QString::fromLatin1(layer.id);
        bean.printDepth = 400;
        bean.printPower = 100;
        bean.dpi = layer.dpi;
        list.append(bean);
    }
    return list;
}

}  // namespace kx
