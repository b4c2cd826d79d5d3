#include "project/io/canvas_zip_project.h"

#include "canvas/manager/canvas_element_iterable_ex.h"
#include "foundation/log/l.h"
#include "foundation/startup/program_end.h"
#include "foundation/zip/zip_ex.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"

namespace kx {

void CanvasZipProject::parseProject(ElementList& list) {
    if (!projectPath) return;
    CanvasFolderProject::finishStoredProject(readArchive(*projectPath), list, nullptr);
}

CanvasFolderProject::StoredProject CanvasZipProject::readArchive(const QString& path) {
    CanvasFolderProject::StoredProject stored;
    auto read = ZipEx::readZipFile(path, [&](const ZipArchive& archive) {
        const ZipArchiveFile* entry = archive.findFile(QString::fromLatin1(kProjectEntry));
        // Decoded as the stored project is, straight from its bytes, each step checking the
        // program's end as it goes.
        const auto text = entry ? entry->readBytes() : std::nullopt;
        if (!text) return;
        const ProjectBean bean = ProjectBean::fromJson(BeanJson::parse(*text, ProjectBean::kRecordName));
        ProgramEnd::checkStop();
        QList<ElementBean> records;
        if (bean.data) records = BeanJson::listFromJsonText<ElementBean>(*bean.data);
        const auto parsed = parseElementBeanList(records, true, TextLayout::deferred);
        if (!parsed) return;
        for (const auto& element : CanvasElementIterableEx::getAllSingleElement(*parsed)) {
            ProgramEnd::checkStop();
            auto image = std::dynamic_pointer_cast<KXImageElement>(element);
            if (!image || !image->elementBean()) continue;
            QImage picture = image->originalImage;
            const auto& uri = image->elementBean()->imageOriginalUri;
            // Entry names are checked as if the archive were a folder: nothing may point out of it.
            if (uri && !resolveInside(QStringLiteral("/archive"), *uri)) {
                L::w(QStringLiteral("图片路径不在工程内, 已忽略:") + *uri);
            } else if (auto inArchive = archive.readImage(uri)) {
                const qint64 pixels = qint64(inArchive->width()) * inArchive->height();
                if (pixels <= CanvasFolderProject::kMaxPicturePixels) picture = *inArchive;
            }
            stored.pictures.emplace_back(image, picture);
        }
        stored.elements = *parsed;
    });
    read.waitForFinished();  // the action has already run; this raises its error here
    return stored;
}

}  // namespace kx
