/*
 * Holds the OpenGL work the renderers share: GLEW set-up, fitting the drawing area and viewport,
 * the off-screen frame buffer, texture uploads for images, atlases and font glyphs, shader
 * programs, and reading the window back. uploadSingleImage and uploadAtlas take over pixel buffers
 * allocated with new[] and free them whether or not they upload. They pad sizes up to powers of
 * two and record in du and dv the fraction of the texture the image fills; regionImage scales
 * atlas regions by the same fractions. Font loads pass their atlas through the Drawer interface,
 * so glyph images are stored like other images. Later missing glyphs go into the font's current
 * texture or a new one. The GL calls expect the renderer's context to be current.
 */
#include <GL/glew.h>

#include "drawing/DrawerCommon.h"

#include <cstdlib>
#include <cstring>

#include "AppSettings.h"
#include "drawing/Drawer.h"
#include "drawing/DrawingArea.h"
#include "helper/DebugFile.h"
#include "helper/FilePath.h"
#include "helper/UTF8File.h"

namespace {
// Returns the smallest power of two not below n: 300 gives 512, 256 stays 256, and anything up to
// 1 gives 1.
int powerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace

// [SECTION] GLEW

unsigned int setUpGlew() {
    // Main thread only, like every renderer call.
    static bool usable = false;
    // Once glewInit returns a usable code, later calls return that code without initialising
    // again. An unusable code makes the next call try again.
    static GLenum code = GLEW_OK;
    if (!usable) {
        code = glewInit();
        usable = glewUsable(code);
    }
    return code;
}

// GLEW_ERROR_NO_GLX_DISPLAY is accepted alongside GLEW_OK, so a context without a GLX display
// still counts as set up.
bool glewUsable(unsigned int code) { return code == GLEW_OK || code == GLEW_ERROR_NO_GLX_DISPLAY; }

// Only GLEW_OK logs the version. Any other code, including the one glewUsable also accepts, logs
// GLEW's error string.
void logGlewSetUp(const wchar_t* who, unsigned int code) {
    if (code == GLEW_OK)
        RVT_LOG(who << L": GLEW initalised. Using version: "
                    << UTF8File::charToWstring(reinterpret_cast<const char*>(glewGetString(GLEW_VERSION))));
    else
        RVT_LOG(who << L": Could not initialise GLEW: "
                    << UTF8File::charToWstring(reinterpret_cast<const char*>(glewGetErrorString(code))));
}

// [SECTION] Set-up

DrawingAreaFit fitAndLogDrawingArea(int windowWidth, int windowHeight, const AppSettings& settings,
                                    const wchar_t* who) {
    // The fit itself comes from fitDrawingArea; this function adds the renderer's name to the two
    // log lines.
    const DrawingAreaFit fit =
        fitDrawingArea(windowWidth, windowHeight, settings.designWidth, settings.designHeight, settings.ratioMode);
    RVT_LOG(who << L": Window dimensions: " << fit.windowSize.x << L"x" << fit.windowSize.y);
    RVT_LOG(who << L": Drawing area dimensions: " << fit.drawingSize.x << L"x" << fit.drawingSize.y);
    return fit;
}

void setFittedViewport(const DrawingAreaFit& fit, const wchar_t* who) {
    // The whole window is made the viewport and cleared black first. When the area is barred, the
    // bars outside the narrower viewport set below therefore stay black.
    glViewport(0, 0, static_cast<GLsizei>(fit.windowSize.x), static_cast<GLsizei>(fit.windowSize.y));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!fit.barred) return;
    RVT_LOG(who << L": KeepRatio; setting viewport to: " << fit.viewportX << L"x" << fit.viewportY << L" : "
                << fit.viewportWidth << L"x" << fit.viewportHeight);
    glViewport(static_cast<GLint>(fit.viewportX), static_cast<GLint>(fit.viewportY),
               static_cast<GLsizei>(fit.viewportWidth), static_cast<GLsizei>(fit.viewportHeight));
}

namespace {

// The frame-buffer entry points of OpenGL 3.0 or of EXT_framebuffer_object.
struct FrameBufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
};

}  // namespace

FrameBufferObjects makeFrameBuffer(const TwoFloats& size, bool extension, const wchar_t* who) {
    // extension picks the EXT_framebuffer_object entry points instead of the core ones. Both sets
    // take the same enum values, so the calls below are shared.
    const FrameBufferCalls gl =
        extension ? FrameBufferCalls{glGenFramebuffersEXT,     glBindFramebufferEXT,         glGenRenderbuffersEXT,
                                     glBindRenderbufferEXT,    glRenderbufferStorageEXT,     glFramebufferRenderbufferEXT,
                                     glFramebufferTexture2DEXT, glCheckFramebufferStatusEXT}
                  : FrameBufferCalls{glGenFramebuffers,     glBindFramebuffer,         glGenRenderbuffers,
                                     glBindRenderbuffer,    glRenderbufferStorage,     glFramebufferRenderbuffer,
                                     glFramebufferTexture2D, glCheckFramebufferStatus};
    // Sizes are truncated toward zero, so a drawing area of 1280 x 720.6 makes a 1280 x 720
    // buffer.
    const GLsizei width = static_cast<GLsizei>(size.x);
    const GLsizei height = static_cast<GLsizei>(size.y);
    FrameBufferObjects made;
    gl.genFramebuffers(1, &made.frameBuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, made.frameBuffer);
    GLuint depthBuffer = 0;
    gl.genRenderbuffers(1, &depthBuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    // A depth renderbuffer of the same size is attached so that depth testing works while drawing
    // into the buffer.
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    GLuint colourTexture = 0;
    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    // The colour texture starts with no data. It gets its sampling and clamping set while it is
    // still bound.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setTextureSampling(true);
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);

    made.image.width = size.x;
    made.image.height = size.y;
    // The texture is exactly the buffer size, so the image covers all of it.
    made.image.du = made.image.dv = 1.0f;
    made.image.texture = colourTexture;

    // An incomplete buffer is only logged; the objects are returned either way.
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        RVT_LOG(who << L": Frame buffer initialised.");
    else
        RVT_LOG(who << L": Could not create frame buffer.");
    // Both unbinds leave later drawing aimed at the window until the renderer binds the frame
    // buffer.
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    return made;
}

// [SECTION] Textures

TextureFit fitTexture(int width, int height) {
    TextureFit fit;
    fit.width = powerOfTwo(width);
    fit.height = powerOfTwo(height);
    // Only a padded size gets new fractions. For example, 300 x 200 fits a 512 x 256 texture with
    // du = 300/512 = 0.586 and dv = 200/256 = 0.781. Power-of-two sizes keep TextureFit's
    // defaults.
    if (fit.width != width || fit.height != height) {
        fit.du = static_cast<float>(width) / static_cast<float>(fit.width);
        fit.dv = static_cast<float>(height) / static_cast<float>(fit.height);
    }
    return fit;
}

namespace {
unsigned char* padImage(const unsigned char* pixels, int w, int h, const TextureFit& fit) {
    const size_t rowBytes = static_cast<size_t>(w) * 4, textureRowBytes = static_cast<size_t>(fit.width) * 4;
    // The padded buffer is zero-initialised, and each source row is copied to the start of its
    // texture row.
    unsigned char* padded = new unsigned char[textureRowBytes * static_cast<size_t>(fit.height)]();
    for (int r = 0; r < h; ++r) {
        const unsigned char* src = pixels + rowBytes * r;
        unsigned char* dest = padded + textureRowBytes * r;
        std::memcpy(dest, src, rowBytes);
        std::memset(dest + rowBytes, src[rowBytes - 1], textureRowBytes - rowBytes);
    }
    // Rows below the image copy the image's last row. h is at least 1 here, because both upload
    // paths refuse empty sizes.
    for (int r = h; r < fit.height; ++r)
        std::memcpy(padded + textureRowBytes * r, padded + textureRowBytes * (h - 1), textureRowBytes);
    return padded;
}
}  // namespace

void setTextureSampling(bool linearFiltering) {
    // The filter applies to both minification and magnification; clamping keeps sampling inside
    // the texture at its borders.
    const GLint filter = linearFiltering ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

unsigned int makeRgbaTexture(const unsigned char* pixels, int width, int height, bool linearFiltering) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // RGBA rows are 4 bytes per pixel, so they are always a multiple of the unpack alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    setTextureSampling(linearFiltering);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

DrawerImage regionImage(const TextureAtlas::Region& region, float du, float dv, int tw, int th,
                        unsigned int texture) {
    // Region coordinates are fractions of the image, scaled by du and dv into fractions of the
    // padded texture. Example: an image 300 wide in a 512 texture has du 0.586. A region of width
    // 0.5 gets du 0.293 and a pixel width of 0.5 * 0.586 * 512 = 150.
    DrawerImage record;
    record.width = region.w * du * static_cast<float>(tw);
    record.height = region.h * dv * static_cast<float>(th);
    record.u = region.x * du;
    record.v = region.y * dv;
    record.du = region.w * du;
    record.dv = region.h * dv;
    record.texture = texture;
    return record;
}

unsigned int uploadImage(unsigned char* pixels, int w, int h, bool linearFiltering, const wchar_t* who,
                         TextureFit& fit) {
    // Takes over pixels. When padding is needed, the original is freed and the padded copy
    // replaces it; whichever remains is freed after upload, so callers must not use pixels
    // afterwards.
    fit = fitTexture(w, h);
    if (fit.padded()) {
        RVT_LOG(who << L": Image is not power-of-two. Making it so.");
        unsigned char* padded = padImage(pixels, w, h, fit);
        RVT_LOG(who << L": Updated image dimensions: " << w << L"x" << h << L"(image) : " << fit.width << L"x"
                    << fit.height << L"(texture)");
        delete[] pixels;
        pixels = padded;
    }
    const unsigned int texture = makeRgbaTexture(pixels, fit.width, fit.height, linearFiltering);
    delete[] pixels;
    return texture;
}

// [SECTION] Image loads

bool uploadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name,
                       bool linearFiltering, const wchar_t* who, const wchar_t* refusal, DrawerImage& record) {
    RVT_LOG(who << L": Loading single image: " << name);
    // A refused input still frees the buffer, so this call owns pixels on every path.
    if (!pixels || width < 1 || height < 1) {
        delete[] pixels;
        RVT_LOG(who << refusal << name << L" No data passed in!");
        return false;
    }
    TextureFit fit;
    record.texture = uploadImage(pixels, width, height, linearFiltering, who, fit);
    record.du = fit.du;
    record.dv = fit.dv;
    // The record keeps the image's own size, not the padded texture's.
    record.width = static_cast<float>(width);
    record.height = static_cast<float>(height);
    return true;
}

bool uploadAtlas(unsigned char* pixels, int width, int height, const TextureAtlas* atlas, bool linearFiltering,
                 const wchar_t* who, const wchar_t* refusal, UploadedAtlas& uploaded) {
    // A null atlas or a null region array counts as zero regions and gives an empty name. Valid
    // pixels are still uploaded, but no region images are recorded.
    const int regionCount = atlas && atlas->regions ? atlas->regionCount : 0;
    uploaded.name = regionCount > 0 ? atlas->regions[0].atlasName : std::wstring();
    RVT_LOG(who << L": Loading texture atlas: " << uploaded.name);
    RVT_LOG(who << L": Atlas num images: " << (atlas ? atlas->regionCount : 0));
    RVT_LOG(who << L": Atlas dimensions: " << width << L"x" << height);
    if (!pixels || width < 1 || height < 1) {
        delete[] pixels;
        RVT_LOG(who << refusal << uploaded.name << L" No data passed in!");
        return false;
    }
    TextureFit fit;
    uploaded.texture = uploadImage(pixels, width, height, linearFiltering, who, fit);
    uploaded.regions.clear();
    // The region records all share the one texture and follow the atlas's region order.
    for (int k = 0; k < regionCount; ++k)
        uploaded.regions.push_back(regionImage(atlas->regions[k], fit.du, fit.dv, fit.width, fit.height, uploaded.texture));
    return true;
}

// [SECTION] Fonts

namespace {

// Hands a freshly rendered font atlas's pixels to the drawer and makes its
// texture the font's first and current one; false when nothing loaded (also
// when the atlas's side is above `largest`, the renderer's texture limit).
bool uploadFontAtlas(Drawer& drawer, DrawerFont& font, const std::shared_ptr<FontAtlas>& atlas, int largest,
                     const std::wstring& name, const wchar_t* who) {
    const int side = atlas->getAtlasSize();
    const bool fits = side <= largest;
    if (!fits)
        RVT_LOG(who << L": Font " << name << L" needs a texture of " << side << L"x" << side
                    << L", larger than this renderer's largest (" << largest << L")");
    // The atlas buffer is freed on every refusal, including when the font has no glyphs or the
    // atlas has no regions. Only a successful load leaves the pixels with the renderer.
    if (!fits || font.glyphs.empty() || !atlas->data || atlas->regionCount <= 0) {
        delete[] atlas->data;
        atlas->data = nullptr;
        return false;
    }
    // The renderer takes the pixel buffer over; the atlas no longer shows it.
    unsigned char* pixels = const_cast<unsigned char*>(atlas->data);
    atlas->data = nullptr;
    atlas->dataSize = 0;
    drawer.loadTextureAtlas(pixels, side, side, atlas.get());
    // The drawer created the texture; its id is read back from the first region's stored image.
    const DrawerImage* first = drawer.getImage(atlas->regions[0].imageName);
    if (!first) return false;
    font.currentTexture = first->texture;
    font.textures.push_back(first->texture);
    // Keeping the atlas lets renderMissingGlyph add glyphs to it later.
    font.atlas = atlas;
    return true;
}

DrawerImage uploadGlyph(DrawerFont& font, FontAtlas& atlas, const TextureAtlas::Region& region,
                        const unsigned char* pixels, int width, int height, bool newAtlas, bool linearFiltering) {
    const float side = static_cast<float>(atlas.getAtlasSize());
    DrawerImage record;
    // A new atlas uploads the whole buffer as a fresh texture, which becomes the current one. The
    // record's size is the region's fraction of the atlas side: 0.0625 of 512 is 32 pixels.
    if (newAtlas) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        font.currentTexture = texture;
        font.textures.push_back(texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        record.width = side * region.w;
        record.height = side * region.h;
    } else {
        // For an existing atlas, the glyph is written at the region's offset: region.x of 0.25 in
        // a 512 atlas puts it at x 128.
        glBindTexture(GL_TEXTURE_2D, font.currentTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(side * region.x), GLint(side * region.y), width, height, GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels);
        record.width = static_cast<float>(width);
        record.height = static_cast<float>(height);
    }
    setTextureSampling(linearFiltering);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The region's fractions are used directly as texture coordinates, with no padding correction.
    record.u = region.x;
    record.v = region.y;
    record.du = region.w;
    record.dv = region.h;
    record.texture = font.currentTexture;
    return record;
}

}  // namespace

void loadDrawerFont(Drawer& drawer, std::map<std::wstring, DrawerFont>& fonts, FontAtlas::Creator& creator,
                    int largestTexture, const std::wstring& face, float size, const std::wstring& name,
                    const wchar_t* who) {
    // The file is checked before the name, so a missing file is reported even when the name is
    // already loaded.
    const std::wstring path = findFontFile(face);
    RVT_LOG(who << L": Loading font face " << face << L" to " << name);
    if (!FilePath(path).exists()) {
        RVT_LOG(who << L": Font file " << path << L" doesn't exist.");
        return;
    }
    if (fonts.count(name)) {
        // The name keeps its first font; nothing is rendered for this load.
        RVT_LOG(who << L": Font " << name << L" is already loaded; keeping it.");
        return;
    }
    // operator[] inserts the entry first so the creator can fill font.glyphs in place. A failed
    // upload erases the entry again.
    DrawerFont& font = fonts[name];
    std::shared_ptr<FontAtlas> atlas = creator.create(path, size, font.glyphs, name);
    if (uploadFontAtlas(drawer, font, atlas, largestTexture, name, who)) {
        RVT_LOG(who << L": Font " << name << L" loaded.");
        return;
    }
    RVT_LOG(who << L": Could not load font file: " << path);
    fonts.erase(name);
}

void releaseDrawerFont(Drawer& drawer, std::map<std::wstring, DrawerFont>& fonts, const std::wstring& name,
                       const wchar_t* who) {
    RVT_LOG(who << L": Releasing font " << name);
    auto found = fonts.find(name);
    if (found == fonts.end()) {
        RVT_LOG(who << L": Could not find font " << name << L" to release.");
        return;
    }
    // The lowest glyph on the first atlas texture: releasing its image
    // releases every image of that texture.
    const DrawerFont& font = found->second;
    for (const auto& entry : font.glyphs) {
        const DrawerImage* image = drawer.getImage(entry.second.imageName);
        if (image && !font.textures.empty() && image->texture == font.textures.front()) {
            drawer.releaseImage(entry.second.imageName);
            break;
        }
    }
    // The font entry is removed whether or not a glyph image was found.
    fonts.erase(found);
    RVT_LOG(who << L": Font " << name << L" released.");
}

bool renderMissingGlyph(std::map<std::wstring, DrawerFont>& fonts, wchar_t c, GlyphMap& glyphs,
                        const std::wstring& fontName, bool linearFiltering, const wchar_t* who,
                        DrawerImage& record, std::wstring& imageName) {
    auto found = fonts.find(fontName);
    // Fails for an unknown font and for a font stored without an atlas.
    if (found == fonts.end() || !found->second.atlas) return false;
    DrawerFont& font = found->second;
    const std::shared_ptr<FontAtlas> atlas = font.atlas;  // held for the call
    RVT_LOG(who << L": Loading missing glyph " << c << L" to font " << fontName);

    TextureAtlas::Region* region = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    bool newAtlas = false;
    // region, pixels, the size and newAtlas are outputs. A null region means the glyph could not
    // be placed.
    atlas->loadMissingGlyph(c, glyphs, region, pixels, width, height, newAtlas);
    if (!region) {
        delete[] pixels;
        RVT_LOG(who << L": Could not load missing glyph: " << c << L" for font: " << fontName);
        return false;
    }
    if (newAtlas)
        RVT_LOG(who << L": Need new atlas to accommodate missing glyph.");
    else
        RVT_LOG(who << L": Inserting glyph into existing atlas.");
    record = uploadGlyph(font, *atlas, *region, pixels, width, height, newAtlas, linearFiltering);
    imageName = region->imageName;
    // glTexImage2D and glTexSubImage2D have already copied the pixels, so the buffer can be freed
    // here.
    delete[] pixels;
    if (newAtlas)
        RVT_LOG(who << L": New atlas initialised.");
    else
        RVT_LOG(who << L": Glyph inserted into existing atlas.");
    return true;
}

// [SECTION] Shaders

namespace {

GLuint compileShaderSource(GLenum type, const std::wstring& source) {
    std::string utf8;
    // The wide source is converted to UTF-8 and passed as one null-terminated string, which is why
    // the length array is null.
    UTF8File::wstringToChar(source, utf8, true);
    GLuint object = glCreateShader(type);
    const char* text = utf8.c_str();
    glShaderSource(object, 1, &text, nullptr);
    // Compilation is not checked here. The object is returned either way, for shaderCompiled and
    // the info log.
    glCompileShader(object);
    return object;
}

bool shaderCompiled(GLuint object) {
    GLint status = GL_FALSE;
    glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

// "infologLength = n", then the text when there is one.
void logInfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    RVT_LOG(L"infologLength = " << length);
    if (length <= 0) return;
    // The reported length includes the terminating null, so the buffer holds the whole log.
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, length, &written, &text[0]);
    else
        glGetShaderInfoLog(object, length, &written, &text[0]);
    std::wstring wide;
    UTF8File::charToWstring(text.c_str(), wide);
    RVT_LOG(wide);
}

// The leading number of GL_VERSION: info logs exist from 2.0 on.
bool hasInfoLogs() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // strtod reads only the leading number, so "2.1 ..." gives 2.1 and passes while "1.5" fails. A
    // null string also fails.
    return version && std::strtod(version, nullptr) >= 2.0;
}

}  // namespace

BuiltProgram buildShaderProgram(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                                const std::wstring& name, const std::vector<AttributeLocation>& attributes,
                                const ShaderBuildLog* log) {
    const GLuint vertexShader = compileShaderSource(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragmentShader = compileShaderSource(GL_FRAGMENT_SHADER, fragmentSource);
    const bool compiled[2] = {shaderCompiled(vertexShader), shaderCompiled(fragmentShader)};
    if (log && !compiled[0]) RVT_LOG(log->who << L": loadShader(); Could not compile Vertex shader " << name);
    if (log && !compiled[1]) RVT_LOG(log->who << L": loadShader(); Could not compile Fragment shader " << name);

    BuiltProgram result;
    // The program is made even when a shader failed to compile, so the link result and its log can
    // still be reported.
    result.program = glCreateProgram();
    if (result.program == 0) {
        if (log) RVT_LOG(log->who << L": Could not create shader program for shader " << name);
    } else {
        glAttachShader(result.program, vertexShader);
        glAttachShader(result.program, fragmentShader);
        // Attribute locations only take effect if they are bound before linking.
        for (const AttributeLocation& attribute : attributes)
            glBindAttribLocation(result.program, attribute.location, attribute.name);
        glLinkProgram(result.program);
        GLint linked = GL_FALSE;
        glGetProgramiv(result.program, GL_LINK_STATUS, &linked);
        // built needs both compiles and the link to succeed. The program id is returned even when
        // built is false.
        result.built = compiled[0] && compiled[1] && linked == GL_TRUE;
        if (log && linked != GL_TRUE) RVT_LOG(log->who << L": loadShader(); Could not link shader " << name);
        if (log) {
            // When infoLogsFromGL2 is set, the log queries are skipped on contexts older than 2.0,
            // but the headings are still written.
            const bool infoLogs = !log->infoLogsFromGL2 || hasInfoLogs();
            RVT_LOG(L"Vertex shader infolog for " << name);
            if (infoLogs) logInfoLog(vertexShader, false);
            RVT_LOG(L"Fragment shader infolog for " << name);
            if (infoLogs) logInfoLog(fragmentShader, false);
            RVT_LOG(L"Shader program infolog for " << name);
            if (infoLogs) logInfoLog(result.program, true);
        }
        // A linked program keeps its code, so detaching and deleting the shader objects here does
        // not affect it.
        glDetachShader(result.program, vertexShader);
        glDetachShader(result.program, fragmentShader);
    }
    // The shader objects are deleted on every path, including when no program could be made.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return result;
}

// [SECTION] Read-back

void readWindowPixels(const TwoFloats& windowSize, std::vector<unsigned char>& pixels) {
    const int width = static_cast<int>(windowSize.x), height = static_cast<int>(windowSize.y);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    // glFinish waits for pending drawing, so the read sees the finished frame.
    glFinish();
    // Pack alignment 1 keeps each row at width * 3 bytes. A 1366-wide window has 4098-byte rows,
    // which alignment 4 would pad to 4100, overrunning the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}
