/*
 * Runs a filter program as a fragment shader on an offscreen OpenGL context and reads the picture
 * back. canRun checks the thread, builds the context on first need and compares the size with the
 * texture limit; run asks it again and throws ShaderFilterError with its reason. Programs are
 * compiled on first use and kept until the context is released or their asset key changes. The one
 * context is made current for a run and let go at its end.
 */
#include "image_tools/filter/gpu_filter_renderer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QThread>

#include "foundation/util/image_ex.h"

namespace kx {

using FilterPrograms::Program;

namespace {

// The one rectangle of every run: the whole framebuffer. Each fragment reads the texel under it
// (gl_FragCoord), so the rows come back in the order they went up and nothing is flipped.
constexpr const char* kVertexShader = R"(#version 130
in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

// Corners in triangle strip order: bottom left, bottom right, top left, top right. The first three
// and the last three form the two triangles that fill clip space.
constexpr GLfloat kRectangle[] = {-1, -1, 1, -1, -1, 1, 1, 1};

// Grey reads ten uniforms, seal and black and white nine.
int uniformCount(Program program) {
    return program == Program::gray ? 10 : 9;
}

// GL objects must go while the platform still has its display; the application calls this from
// its destructor, before it closes the display.
void releaseAtExit() {
    GpuFilterRenderer::instance().releaseContext();
}

}  // namespace

GpuFilterRenderer& GpuFilterRenderer::instance() {
    // Never destroyed: its GL objects are released by the application's post routine instead,
    // since a static's destructor would run after the display is gone.
    static auto* renderer = new GpuFilterRenderer;
    return *renderer;
}

GpuFilterRenderer::GpuFilterRenderer() = default;
GpuFilterRenderer::~GpuFilterRenderer() = default;

QString GpuFilterRenderer::assetKey(Program program) {
    switch (program) {
        case Program::gray:
            return QStringLiteral("packages/kx_algorithm/shaders/gray_shader.frag");
        case Program::seal:
            return QStringLiteral("packages/kx_algorithm/shaders/seal_shader.frag");
        case Program::bw:
            return QStringLiteral("packages/kx_algorithm/shaders/bw_shader.frag");
    }
    return {};
}

bool GpuFilterRenderer::ensureContext() {
    if (state_ == State::ready) return true;
    if (state_ == State::unavailable) return false;
    // Set before the attempt so that each early return below leaves it so: a failed attempt is not
    // repeated, and unavailableReason_ keeps answering for it.
    state_ = State::unavailable;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        unavailableReason_ = QStringLiteral("no GUI application");
        return false;
    }
    auto context = std::make_unique<QOpenGLContext>();
    if (!context->create()) {
        unavailableReason_ = QStringLiteral("no OpenGL context on this platform");
        return false;
    }
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get())) {
        unavailableReason_ = QStringLiteral("the OpenGL context cannot draw offscreen");
        return false;
    }
    // Versions compare as pairs: (2, 1) is below (3, 0) and fails, (3, 0) passes. OpenGL ES is
    // turned away because kVertexShader asks for desktop GLSL 1.30.
    if (context->isOpenGLES() || context->format().version() < qMakePair(3, 0)) {
        unavailableReason_ = QStringLiteral("OpenGL %1.%2 has no GLSL 1.30")
                                 .arg(context->format().majorVersion())
                                 .arg(context->format().minorVersion());
        context->doneCurrent();
        return false;
    }
    GLint maxSize = 0;
    context->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    context->doneCurrent();
    maxTextureSize_ = maxSize;
    context_ = std::move(context);
    surface_ = std::move(surface);
    state_ = State::ready;
    qAddPostRoutine(releaseAtExit);
    return true;
}

void GpuFilterRenderer::releaseContext() {
    if (!context_) return;
    if (context_->makeCurrent(surface_.get())) {
        for (auto& program : programs_) program.reset();
        context_->doneCurrent();
    }
    // Programs are still held here if makeCurrent failed; they must go before the context they
    // belong to.
    for (auto& program : programs_) program.reset();
    context_.reset();
    surface_.reset();
    // Untried, not unavailable, so a later canRun may build a new context.
    state_ = State::untried;
}

bool GpuFilterRenderer::canRun(const QSize& size, QString* why) {
    const QCoreApplication* app = QCoreApplication::instance();
    // The thread test comes first because the state below has no lock; the size test comes last
    // because ensureContext sets maxTextureSize_.
    if (!app || QThread::currentThread() != app->thread()) {
        if (why) *why = QStringLiteral("not on the UI thread");
        return false;
    }
    if (!ensureContext()) {
        if (why) *why = unavailableReason_;
        return false;
    }
    if (size.width() > maxTextureSize_ || size.height() > maxTextureSize_) {
        if (why) *why = QStringLiteral("larger than the largest texture (%1 px)").arg(maxTextureSize_);
        return false;
    }
    return true;
}

void GpuFilterRenderer::setAssetKeyForTesting(Program program, const QString& key) {
    assetOverrides_[index(program)] = key;
    if (!programs_[index(program)] || !context_) return;
    if (context_->makeCurrent(surface_.get())) {
        programs_[index(program)].reset();
        context_->doneCurrent();
    }
}

// Needs the context current. A program enters its slot after it has linked, so a failure leaves
// the slot empty and the next call reads the asset again.
QOpenGLShaderProgram& GpuFilterRenderer::programFor(Program program) {
    auto& slot = programs_[index(program)];
    if (slot) return *slot;
    const QString key =
        assetOverrides_[index(program)].isEmpty() ? assetKey(program) : assetOverrides_[index(program)];
    ++loads_[index(program)];
    const std::optional<QString> source = loadAssetString(key);
    if (!source) throw ShaderFilterError(QStringLiteral("shader asset %1 cannot be read").arg(key));
    auto made = std::make_unique<QOpenGLShaderProgram>();
    if (!made->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !made->addShaderFromSourceCode(QOpenGLShader::Fragment, *source)) {
        throw ShaderFilterError(QStringLiteral("shader asset %1 does not compile: %2").arg(key, made->log()));
    }
    // Must precede link, which is when the location takes effect; run feeds the corners to
    // location 0.
    made->bindAttributeLocation("position", 0);
    if (!made->link()) {
        throw ShaderFilterError(QStringLiteral("shader asset %1 does not link: %2").arg(key, made->log()));
    }
    slot = std::move(made);
    return *slot;
}

QImage GpuFilterRenderer::run(Program program, const FilterPrograms::Uniforms& uniforms,
                              const QImage& input) {
    QString why;
    if (!canRun(input.size(), &why)) throw ShaderFilterError(why);
    const QImage in = input.convertToFormat(QImage::Format_RGBA8888);
    if (!context_->makeCurrent(surface_.get()))
        throw ShaderFilterError(QStringLiteral("lost the OpenGL context"));
    // Declared before the GL objects below and so destroyed after them: their deletion still finds
    // the context current, on a throw as well.
    struct Done {
        QOpenGLContext* context;
        ~Done() { context->doneCurrent(); }
    } done{context_.get()};

    QOpenGLShaderProgram& shader = programFor(program);
    QOpenGLFunctions* gl = context_->functions();
    // Clears errors left from earlier, so the check at the end speaks for this run. The limit of 8
    // stops the loop should the context keep reporting an error.
    for (int i = 0; i < 8 && gl->glGetError() != GL_NO_ERROR; ++i) {
    }
    QOpenGLFramebufferObject target(in.size(), QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                    GL_RGBA8);
    if (!target.isValid()) {
        throw ShaderFilterError(QStringLiteral("no framebuffer of %1 × %2").arg(in.width()).arg(in.height()));
    }

    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    struct DeleteTexture {
        QOpenGLFunctions* gl;
        GLuint texture;
        ~DeleteTexture() { gl->glDeleteTextures(1, &texture); }
    } deleteTexture{gl, texture};
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest filtering hands over exact texels, and the minifying filter must not be the default
    // one, which needs mipmaps that are not uploaded here.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Lookups past the border repeat the edge pixel, as sealRow does by clamping rows and columns.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // RGBA8888 rows are width × 4 bytes, always a multiple of 4.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, in.width(), in.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     in.constBits());

    QOpenGLBuffer rectangle(QOpenGLBuffer::VertexBuffer);
    rectangle.create();
    rectangle.bind();
    rectangle.allocate(kRectangle, sizeof(kRectangle));

    target.bind();
    gl->glViewport(0, 0, in.width(), in.height());
    // With blending on, results would be mixed with the framebuffer's contents instead of stored
    // as they are.
    gl->glDisable(GL_BLEND);
    shader.bind();
    shader.setUniformValueArray("u", uniforms.data(), uniformCount(program), 1);
    shader.setUniformValue("picture", 0);
    shader.enableAttributeArray(0);
    shader.setAttributeBuffer(0, GL_FLOAT, 0, 2);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    shader.disableAttributeArray(0);

    QImage out(in.size(), QImage::Format_RGBA8888);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reads from the bound framebuffer, so it has to come before target.release().
    gl->glReadPixels(0, 0, in.width(), in.height(), GL_RGBA, GL_UNSIGNED_BYTE, out.bits());
    // Taken before the unbinding calls but acted on after them, so that they run on failure too.
    const GLenum error = gl->glGetError();
    shader.release();
    target.release();
    rectangle.release();
    rectangle.destroy();
    if (error != GL_NO_ERROR) {
        throw ShaderFilterError(QStringLiteral("OpenGL error 0x%1 while filtering").arg(error, 0, 16));
    }
    return out;
}

}  // namespace kx
