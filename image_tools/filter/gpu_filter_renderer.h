#pragma once

#include <QException>
#include <QImage>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "image_tools/filter/filter_programs.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLShaderProgram;

namespace kx {

// A filter's shader asset could not be read, compiled or linked, or the GPU could not draw.
class ShaderFilterError : public QException {
public:
    explicit ShaderFilterError(const QString& message) : message_(message.toStdString()) {}
    const char* what() const noexcept override { return message_.c_str(); }
    void raise() const override { throw *this; }
    ShaderFilterError* clone() const override { return new ShaderFilterError(*this); }

private:
    std::string message_;
};

// Runs the filter programs as fragment shaders on an offscreen OpenGL context of the UI thread:
// the picture goes up as a texture, one rectangle of its size is drawn into a framebuffer of the
// same size, and the framebuffer comes back as raw RGBA. Each program is compiled from its asset
// on first use and kept for the process; a failed load keeps nothing, so the next run tries again.
// UI thread only.
class GpuFilterRenderer {
public:
    static GpuFilterRenderer& instance();

    // The asset of each program, "packages/kx_algorithm/shaders/<name>.frag".
    static QString assetKey(FilterPrograms::Program program);

    // Whether a picture of this size can run here: a context could be made and the picture fits a
    // texture. Makes the context on the first call; a failed attempt is not repeated. `why` gets
    // the reason when it cannot.
    bool canRun(const QSize& size, QString* why = nullptr);

    // The filtered picture, RGBA8888 of the input's size. Throws ShaderFilterError.
    QImage run(FilterPrograms::Program program, const FilterPrograms::Uniforms& uniforms,
               const QImage& input);

    // GL_MAX_TEXTURE_SIZE of the context; 0 until one is made.
    int maxTextureSize() const { return maxTextureSize_; }
    bool isCached(FilterPrograms::Program program) const { return programs_[index(program)] != nullptr; }
    // How often a program's asset has been read, for checking that it is read once.
    int loadCount(FilterPrograms::Program program) const { return loads_[index(program)]; }
    // Reads a program from another asset key (empty: its own) and drops its compiled form.
    void setAssetKeyForTesting(FilterPrograms::Program program, const QString& key);
    // Drops the context and the compiled programs; the next run makes them again. The application
    // calls it on its way out, while the display is still there.
    void releaseContext();

    GpuFilterRenderer(const GpuFilterRenderer&) = delete;
    GpuFilterRenderer& operator=(const GpuFilterRenderer&) = delete;

private:
    GpuFilterRenderer();
    ~GpuFilterRenderer();

    static size_t index(FilterPrograms::Program program) { return static_cast<size_t>(program); }
    bool ensureContext();
    QOpenGLShaderProgram& programFor(FilterPrograms::Program program);

    enum class State { untried, ready, unavailable };
    State state_ = State::untried;
    QString unavailableReason_;
    int maxTextureSize_ = 0;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::array<std::unique_ptr<QOpenGLShaderProgram>, 3> programs_;
    std::array<int, 3> loads_{};
    std::array<QString, 3> assetOverrides_;
};

}  // namespace kx
