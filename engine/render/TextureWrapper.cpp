/*
 * Wraps one GL texture name and records in g_bound the wrapper bound last, so a repeated Bind is
 * skipped and the batch is flushed only before a real change. The static setters and uploads act
 * on the current GL_TEXTURE_2D binding, so Bind must come first, and Upload also reads the bound
 * wrapper's compression. ForgetBinding resets the record after a context change without any GL
 * call.
 */
#include "TextureWrapper.h"

#include <GL/glew.h>

#include "RAL.h"

namespace Orvel {
namespace RAL {

namespace {
TextureWrapper* g_bound = nullptr;
}

int TextureWrapper::defaultCompression = 0;

TextureWrapper::TextureWrapper() : compression(defaultCompression) {
    GLuint n = 0;
    // Without a started renderer no name is generated and name stays 0, which IsValid reports.
    if (IsStarted()) glGenTextures(1, &n);
    name = n;
}

TextureWrapper::~TextureWrapper() {
    // Clearing the record before deletion keeps g_bound from pointing at a destroyed wrapper.
    if (g_bound == this) Unbind();
    if (name && IsStarted()) {
        GLuint n = name;
        glDeleteTextures(1, &n);
    }
}

void TextureWrapper::Bind() {
    if (g_bound == this) return;
    // Batched geometry pending for the old texture must be drawn before the binding changes.
    FlushBatch();
    glBindTexture(GL_TEXTURE_2D, name);
    g_bound = this;
}

void TextureWrapper::Unbind() {
    if (!g_bound) return;
    FlushBatch();
    if (IsStarted()) glBindTexture(GL_TEXTURE_2D, 0);
    g_bound = nullptr;
}

TextureWrapper* TextureWrapper::Bound() { return g_bound; }
void TextureWrapper::ForgetBinding() { g_bound = nullptr; }

void TextureWrapper::SetFilter(int filter) {
    GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    switch (filter) {
        case FilterNearest: minFilter = magFilter = GL_NEAREST; break;
        case FilterBilinearMipmap: minFilter = GL_LINEAR_MIPMAP_NEAREST; break;
        case FilterTrilinear: minFilter = GL_LINEAR_MIPMAP_LINEAR; break;
        default: break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void TextureWrapper::SetWrap(int wrap) {
    GLint mode = GL_CLAMP_TO_EDGE;
    if (wrap == WrapRepeat) mode = GL_REPEAT;
    // Any value other than repeat and clamp maps to GL_CLAMP_TO_EDGE.
    if (wrap == WrapClamp) mode = GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

void TextureWrapper::SetGenerateMipmap(bool on) {
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, on ? GL_TRUE : GL_FALSE);
}

bool TextureWrapper::Upload(int level, uint32_t width, uint32_t height, const uint8_t* rgba) {
    // At most 32 older errors are drained so the check after glTexImage2D sees only this upload's
    // error.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
    // Compression comes from the bound wrapper; with nothing bound the upload is plain GL_RGBA.
    const GLint internalFormat = (g_bound && g_bound->compression) ? GL_COMPRESSED_RGBA : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return glGetError() == GL_NO_ERROR;
}

bool TextureWrapper::UploadAlpha(int level, uint32_t width, uint32_t height, const uint8_t* alpha) {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // One-byte pixels need an alignment of 1, or a 5-wide row would be read as if padded to 8
    // bytes. The caller's alignment is restored afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, GL_ALPHA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, alpha);
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    return ok;
}

}  // namespace RAL
}  // namespace Orvel
