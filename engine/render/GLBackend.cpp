/*
 * Maps the render abstraction layer's small integer codes onto fixed-function OpenGL. Each backend
 * call looks its argument up in a table of GL enums and makes the matching GL call. GLSetup sets
 * the fixed state once a context is current, reads driver strings, and probes which texture
 * uploads the driver accepts. The order of each table must match the order of the abstraction
 * layer's constants, whose counts size the tables.
 */
#include "GLBackend.h"

#include <GL/glew.h>

namespace Orvel {

namespace {

// Entry i is the GL capability for capability index i; reordering the entries changes which state
// every index toggles.
const GLenum kCapabilities[CapCount] = {
    GL_BLEND,        GL_ALPHA_TEST,     GL_TEXTURE_2D,     GL_CULL_FACE,   GL_LIGHTING,
    GL_SCISSOR_TEST, GL_DEPTH_TEST,     GL_STENCIL_TEST,   GL_MULTISAMPLE, GL_NORMALIZE,
    GL_DITHER,       GL_COLOR_MATERIAL, GL_COLOR_LOGIC_OP, GL_LIGHT0,      GL_FOG,
};
const GLenum kBlendFactors[BlendFactorCount] = {GL_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ZERO};
const GLenum kCompareFunctions[kCompareFunctionCount] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                                         GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOps[kStencilOpCount] = {GL_KEEP,      GL_ZERO, GL_REPLACE,   GL_INCR,
                                             GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
const GLenum kArrayTypes[ArrayTypeCount] = {GL_FLOAT, GL_UNSIGNED_BYTE, GL_SHORT, GL_BYTE, GL_UNSIGNED_SHORT};
const GLenum kPrimitives[PrimitiveCount] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES};
const GLint kTexEnvModes[TexEnvCount] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD, GL_COMBINE};
const GLenum kArrays[ArrayCount] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
const GLenum kMatrixModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};

// Indices come from our own code; out of range ones pick the first entry
// rather than reading past a table.
template <typename T, size_t N>
T Pick(const T (&table)[N], int index) {
    // An index outside the table falls back to entry 0: Pick(kPrimitives, 7) gives GL_TRIANGLES,
    // and a source factor of -1 gives GL_SRC_ALPHA.
    return (index >= 0 && static_cast<size_t>(index) < N) ? table[index] : table[0];
}

const char* Text(GLenum name) {
    const GLubyte* s = glGetString(name);
    // glGetString returns null without a current context or on an error, and callers then get an
    // empty string instead.
    return s ? reinterpret_cast<const char*>(s) : "";
}

void ClearErrors() {
    // Drains at most 32 pending errors, so a context that keeps reporting errors cannot hold this
    // loop forever.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}
}

}  // namespace

void RAL_GLBackend::Colour(const float* rgba) { glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]); }

void RAL_GLBackend::ColourMask(uint8_t bits) {
    // Bit 0 is red, 1 green, 2 blue and 3 alpha, so bits 5 let only red and blue be written.
    glColorMask((bits & 1) ? GL_TRUE : GL_FALSE, (bits & 2) ? GL_TRUE : GL_FALSE, (bits & 4) ? GL_TRUE : GL_FALSE,
                (bits & 8) ? GL_TRUE : GL_FALSE);
}

void RAL_GLBackend::Capability(int index, bool on) {
    // Unlike the Pick lookups, an out-of-range capability is ignored instead of being mapped to
    // entry 0.
    if (index < 0 || index >= CapCount) return;
    if (on)
        glEnable(kCapabilities[index]);
    else
        glDisable(kCapabilities[index]);
}

void RAL_GLBackend::ShadeModel(bool smooth) { glShadeModel(smooth ? GL_SMOOTH : GL_FLAT); }
void RAL_GLBackend::DepthMask(bool on) { glDepthMask(on ? GL_TRUE : GL_FALSE); }
void RAL_GLBackend::FrontFace(bool clockwise) { glFrontFace(clockwise ? GL_CW : GL_CCW); }
void RAL_GLBackend::BlendFunc(int source, int destination) {
    glBlendFunc(Pick(kBlendFactors, source), Pick(kBlendFactors, destination));
}
void RAL_GLBackend::DepthFunc(int function) { glDepthFunc(Pick(kCompareFunctions, function)); }
void RAL_GLBackend::StencilFunc(int function, int32_t reference, uint32_t mask) {
    glStencilFunc(Pick(kCompareFunctions, function), reference, mask);
}
void RAL_GLBackend::StencilOp(int fail, int depthFail, int pass) {
    glStencilOp(Pick(kStencilOps, fail), Pick(kStencilOps, depthFail), Pick(kStencilOps, pass));
}

void RAL_GLBackend::ClientArrayEnable(int array, bool on) {
    if (array < 0 || array >= ArrayCount) return;
    if (on)
        glEnableClientState(kArrays[array]);
    else
        glDisableClientState(kArrays[array]);
}

void RAL_GLBackend::ClientArrayPointer(int array, const RAL_ClientArray& layout) {
    const GLenum type = Pick(kArrayTypes, layout.type);
    switch (array) {
        case ArrayVertex: glVertexPointer(layout.components, type, layout.stride, layout.pointer); break;
        case ArrayTexCoord: glTexCoordPointer(layout.components, type, layout.stride, layout.pointer); break;
        case ArrayColour: glColorPointer(layout.components, type, layout.stride, layout.pointer); break;
        // glNormalPointer takes no component count because normals always have three.
        case ArrayNormal: glNormalPointer(type, layout.stride, layout.pointer); break;
        default: break;
    }
}

void RAL_GLBackend::LoadMatrix(int mode, const float* m, bool identity) {
    if (mode < 0 || mode > 2) return;
    // The cached index must match GL's matrix mode; a glMatrixMode call made elsewhere would make
    // it stale and skip a needed switch.
    if (glMatrixModeIndex != mode) {
        glMatrixMode(kMatrixModes[mode]);
        glMatrixModeIndex = mode;
    }
    if (identity)
        glLoadIdentity();
    else
        glLoadMatrixf(m);
}

void RAL_GLBackend::DrawArrays(int primitive, int first, int count) {
    glDrawArrays(Pick(kPrimitives, primitive), first, count);
}

void RAL_GLBackend::DrawElements(int primitive, int count, const uint16_t* indices) {
    // Indices are always 16-bit, so a single call can address at most 65536 vertices.
    glDrawElements(Pick(kPrimitives, primitive), count, GL_UNSIGNED_SHORT, indices);
}

void RAL_GLBackend::TexEnv(int mode) { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, Pick(kTexEnvModes, mode)); }

void RAL_GLBackend::Fog(float start, float end, float density, const float* colour) {
    // The fog mode is always linear, which uses only start and end; the density is set but has no
    // effect in that mode.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogf(GL_FOG_DENSITY, density);
    glFogfv(GL_FOG_COLOR, colour);
}

void RAL_GLBackend::ClearColour(const float* rgba) { glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]); }
void RAL_GLBackend::ClearStencil(int32_t value) { glClearStencil(value); }

void RAL_GLBackend::Clear(uint32_t mask) {
    // Bit 1 clears colour, 2 depth and 4 stencil. A mask with none of these issues no glClear.
    GLbitfield bits = 0;
    if (mask & 1) bits |= GL_COLOR_BUFFER_BIT;
    if (mask & 2) bits |= GL_DEPTH_BUFFER_BIT;
    if (mask & 4) bits |= GL_STENCIL_BUFFER_BIT;
    if (bits) glClear(bits);
}

void RAL_GLBackend::Viewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }
void RAL_GLBackend::Scissor(int x, int y, int width, int height) { glScissor(x, y, width, height); }

namespace GLSetup {

void InitialiseFixedState() {
    glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_FASTEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    // When the alpha test is enabled, only fragments with alpha above 0.1 pass.
    glAlphaFunc(GL_GREATER, 0.1f);
    glClearStencil(0);
    // Rows are byte-aligned, so a 3-pixel RGB row of 9 bytes is read and written with no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    // Errors raised by any of the calls above are drained so later error checks start empty.
    ClearErrors();
}

int QueryMaxTextureSize() {
    // Falls back to 2048 when the query gives no positive size.
    GLint size = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 2048;
}

const char* Extensions() { return Text(GL_EXTENSIONS); }

namespace {

// Uploads a w x h RGBA picture with the given parameters and reports whether
// GL accepted it.
bool TestUpload(int w, int h, GLint minFilter, GLint wrap, bool generateMipmap) {
    // Errors are cleared first so the glGetError after the upload reports only this upload.
    ClearErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (generateMipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // With null data only the storage is allocated, so the test sends no pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    ClearErrors();
    return ok;
}

}  // namespace

// 258 is not a power of two, so success shows the driver accepts non-power-of-two textures with
// repeat wrapping.
bool NpotRepeatUploads() { return TestUpload(258, 258, GL_LINEAR, GL_REPEAT, false); }
// Tests whether automatic mipmap generation is accepted on a 256 x 128 texture with a mipmapping
// minification filter.
bool GenerateMipmapUploads() { return TestUpload(256, 128, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, true); }

const char* RendererName() { return Text(GL_RENDERER); }
const char* VendorName() { return Text(GL_VENDOR); }
const char* VersionName() { return Text(GL_VERSION); }

}  // namespace GLSetup

}  // namespace Orvel
