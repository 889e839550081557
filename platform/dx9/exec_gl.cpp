// The OpenGL 4.5 core executor. Images are stored with D3D9's top row as row
// 0, so nothing is flipped except the final blit to the window. Every vertex
// shader negates y instead of using upper-left clip control: GL then breaks
// ties on edges through pixel centres with D3D9's top-left rule, so D3D9's
// pixel centres can sit exactly on GL's (clip depth stays zero-to-one).
#include "platform/dx9/core.h"
#include "platform/dx9/gl_formats.h"
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <regex>

namespace dx9 {

namespace {

// What the executor keeps per D3D9 object.
struct GlObject {
  // destroy() tells the kinds apart with dynamic_cast and deletes through this base, so the base
  // must stay polymorphic with a virtual destructor.
  virtual ~GlObject() = default;
};
struct GlImage : GlObject {  // a texture, the back buffer or a depth buffer
  GLuint name = 0;
  bool renderbuffer = false;
  const GlFormat* format = nullptr;
  bool autogen = false;    // levels below 0 follow level 0
  bool mipsStale = false;  // level 0 changed since they were made
  GLuint srgbView = 0;     // the same texels as sRGB, made when first asked for
};

// The image as sRGB (a view of the same texels) where its format has an
// sRGB form, else the image itself.
GLuint srgb_name(GlImage* img) {
  // A renderbuffer cannot have a texture view, so it is returned as it is.
  if (img->renderbuffer || !img->format->srgb) return img->name;
  if (!img->srgbView) {
    GLint levels = 1;
    // The view must cover the same mip chain, and the level count of immutable storage is read
    // back from GL rather than kept in GlImage.
    glGetTextureParameteriv(img->name, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    // glTextureView needs a name that has no target yet, so this is glGenTextures and not
    // glCreateTextures, which would give the name a target at once.
    glGenTextures(1, &img->srgbView);
    glTextureView(img->srgbView, GL_TEXTURE_2D, img->name, img->format->srgb, 0, (GLuint)levels, 0, 1);
    // The swizzle belongs to the texture object and a view starts with the default one, so it has
    // to be set again here.
    glTextureParameteriv(img->srgbView, GL_TEXTURE_SWIZZLE_RGBA, img->format->swizzle);
  }
  return img->srgbView;
}
struct GlBuffer : GlObject {
  GLuint name = 0;
};
// One stage, compiled but not linked. programFor attaches it to a program for each pairing that is
// drawn.
struct GlShader : GlObject {
  GLuint shader = 0;
};
struct GlQuery : GlObject {
  // Null until the first issue(); after that, the fence of the latest one.
  GLsync sync = nullptr;
};

// The executor's object behind a D3D9 object, or null when it has none. The kind is not checked,
// so T must match what the create method stored in exec.
template <class T>
T* gl(const Dx9Object* o) {
  return static_cast<T*>((GlObject*)o->exec);
}

// An attachment: an image and a mip level.
struct Attachment {
  // 0 means nothing is attached.
  GLuint name = 0;
  GLint level = 0;
  bool renderbuffer = false;
  // The level takes part in the comparison, so two mip levels of one texture get separate
  // framebuffers.
  bool operator==(const Attachment&) const = default;
};

// The full set of images a framebuffer was built from. fboFor searches its cache by this value.
struct FboKey {
  Attachment color[MAX_RENDER_TARGETS];
  Attachment depth;
  bool operator==(const FboKey&) const = default;
};

// Resolves a surface to what a framebuffer can attach. The result has name 0 for a null surface
// and for one without a GL image, such as a plain surface that lives in CPU memory.
Attachment attachment_of(const IDirect3DSurface9* s, bool srgb = false) {
  Attachment a;
  if (!s) return a;
  // A texture level has no image of its own: the texture owns it, and the surface contributes just
  // its level number.
  const Dx9Object* owner = s->container ? s->container : s;
  GlImage* img = gl<GlImage>(owner);
  if (!img) return a;
  a.name = srgb ? srgb_name(img) : img->name;
  a.level = (GLint)s->level;
  a.renderbuffer = img->renderbuffer;
  return a;
}

// A core profile lists extensions one by one through glGetStringi; the single combined string is
// gone there.
bool has_extension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; i++)
    if (strcmp((const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i), name) == 0) return true;
  return false;
}

// Types without a case are drawn as triangle lists.
GLenum primitive_mode(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// D3DCMPFUNC values 1 to 8 index the table directly: 4 (less or equal) gives GL_LEQUAL. Slot 0,
// which D3D9 does not define, and values above 8 let everything pass.
GLenum compare_func(DWORD f) {
  static const GLenum funcs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? funcs[f] : GL_ALWAYS;
}

// Indexed by D3DSTENCILOP, 1 to 8. The names cross over: D3D9's saturating increment (4) is
// GL_INCR, which clamps, while its plain increment (7) wraps and so is GL_INCR_WRAP.
GLenum stencil_op(DWORD op) {
  static const GLenum ops[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                               GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? ops[op] : GL_KEEP;
}

// Factors without a case become GL_ONE.
GLenum blend_factor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

// D3DBLENDOP_ADD has no case of its own and takes the default at the end.
GLenum blend_op(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// D3DTADDRESS_WRAP and unlisted values end up at GL_REPEAT.
GLenum address_mode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
  }
  return GL_REPEAT;
}

// Splits a colour packed as 0xAARRGGBB into RGBA floats. 0x80FF4000 becomes red 1.0, green 64/255
// = 0.251, blue 0 and alpha 128/255 = 0.502.
void unpack_color(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 255) / 255.0f;
  out[1] = ((c >> 8) & 255) / 255.0f;
  out[2] = (c & 255) / 255.0f;
  out[3] = (c >> 24) / 255.0f;
}

// GL vertex format of a declaration type: size, type, normalised.
bool attrib_format(BYTE t, GLint& size, GLenum& type, GLboolean& norm) {
  // The cases below set norm just where it is true. For a type without a case the function returns
  // false with size and type unset, and applyInput then passes over the element.
  norm = GL_FALSE;
  switch (t) {
    case D3DDECLTYPE_FLOAT1:
      size = 1;
      type = GL_FLOAT;
      return true;
    case D3DDECLTYPE_FLOAT2:
      size = 2;
      type = GL_FLOAT;
      return true;
    case D3DDECLTYPE_FLOAT3:
      size = 3;
      type = GL_FLOAT;
      return true;
    case D3DDECLTYPE_FLOAT4:
      size = 4;
      type = GL_FLOAT;
      return true;
    case D3DDECLTYPE_D3DCOLOR:
      // D3DCOLOR lies in memory as B, G, R, A. GL_BGRA in place of a component count makes GL swap
      // red and blue, and GL accepts it for bytes only when they are normalised.
      size = GL_BGRA;
      type = GL_UNSIGNED_BYTE;
      norm = GL_TRUE;
      return true;
    // Not normalised: a byte of 200 reaches the shader as 200.0, where UBYTE4N below gives 200/255
    // = 0.784.
    case D3DDECLTYPE_UBYTE4:
      size = 4;
      type = GL_UNSIGNED_BYTE;
      return true;
    case D3DDECLTYPE_SHORT2:
      size = 2;
      type = GL_SHORT;
      return true;
    case D3DDECLTYPE_SHORT4:
      size = 4;
      type = GL_SHORT;
      return true;
    case D3DDECLTYPE_UBYTE4N:
      size = 4;
      type = GL_UNSIGNED_BYTE;
      norm = GL_TRUE;
      return true;
    case D3DDECLTYPE_SHORT2N:
      size = 2;
      type = GL_SHORT;
      norm = GL_TRUE;
      return true;
    case D3DDECLTYPE_SHORT4N:
      size = 4;
      type = GL_SHORT;
      norm = GL_TRUE;
      return true;
    case D3DDECLTYPE_USHORT2N:
      size = 2;
      type = GL_UNSIGNED_SHORT;
      norm = GL_TRUE;
      return true;
    case D3DDECLTYPE_USHORT4N:
      size = 4;
      type = GL_UNSIGNED_SHORT;
      norm = GL_TRUE;
      return true;
    case D3DDECLTYPE_FLOAT16_2:
      size = 2;
      type = GL_HALF_FLOAT;
      return true;
    case D3DDECLTYPE_FLOAT16_4:
      size = 4;
      type = GL_HALF_FLOAT;
      return true;
  }
  return false;
}

// Appended to every program: D3D9's pixel centres (vertex stage) and the
// alpha test (pixel stage), both driven by a third uniform block.
const char* FIXUP_BLOCK =
    "\nlayout(std140, binding = 2) uniform dx9_fixup_block { vec4 dx9_pixfix; vec4 dx9_atest; };\n";
// The offset is multiplied by w so that it survives the perspective divide as a constant screen
// distance. It must follow the negation: added before, it would be negated as well and move
// geometry up instead of down.
const char* VS_WRAPPER =
    "void main() {\n"
    "    dx9_main();\n"
    "    gl_Position.y = -gl_Position.y;\n"
    "    gl_Position.xy += dx9_pixfix.xy * gl_Position.w;\n"
    "}\n";
// The %s takes the name of the colour output at location 0, so this text is a printf format and a
// literal percent sign would have to be doubled. Alpha is rounded to 0-255 to compare on the same
// integer scale as the reference: 0.5 becomes floor(127.5 + 0.5) = 128, which passes "greater or
// equal" against 128. Function numbers are D3DCMPFUNC values; 8 falls through to true.
const char* PS_WRAPPER =
    "void main() {\n"
    "    dx9_main();\n"
    "    if (dx9_atest.x != 0.0) {\n"
    "        float a = floor(clamp(%s.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "        float r = dx9_atest.z;\n"
    "        int f = int(dx9_atest.y);\n"
    "        bool pass = f == 1 ? false : f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r :\n"
    "                    f == 5 ? a > r : f == 6 ? a != r : f == 7 ? a >= r : true;\n"
    "        if (!pass) discard;\n"
    "    }\n"
    "}\n";

// Renames the shader's main to dx9_main and appends a new main that calls it and adds the fixups.
// Only the first match is renamed. The text added must come last, as it uses names the shader
// declares.
std::string wrap_program(const ShaderSource& src) {
  static const std::regex entry(R"(void\s+main\s*\(\s*(void)?\s*\))");
  std::string text = std::regex_replace(src.glsl, entry, "void dx9_main()", std::regex_constants::format_first_only);
  text += FIXUP_BLOCK;
  if (!src.pixel) return text + VS_WRAPPER;
  static const std::regex out0(R"(layout\s*\(\s*location\s*=\s*0\s*\)\s*out\s+vec4\s+(\w+)\s*;)");
  std::smatch m;
  // Without a vec4 output at location 0 there is no alpha to test, so the wrapper just calls the
  // shader.
  if (!std::regex_search(src.glsl, m, out0)) return text + "void main() { dx9_main(); }\n";
  char wrapper[1024];
  snprintf(wrapper, sizeof(wrapper), PS_WRAPPER, m[1].str().c_str());
  return text + wrapper;
}

// A vertex and pixel shader pair with its program. The key is the shaders' addresses, so
// dropPrograms must remove an entry before either shader goes away, or a new shader at the same
// address would match it. A pair that failed to link stays here too and is not linked again at
// each draw.
struct Program {
  const Dx9Shader* vs;
  const Dx9Shader* ps;
  GLuint name;
  bool linked;
};

// A varying as SPIRV-Cross declares it: "layout(location = N) [qualifiers] in|out type name;".
struct Varying {
  int location;
  size_t at, length;  // of the whole declaration in the text
  std::string qualifiers, type, name;
};

// Collects the declarations of one direction, "in" or "out", in the order they stand in the text.
// "layout(location = 3) flat in vec2 uv;" gives location 3, qualifiers "flat " with the trailing
// space, type vec2 and name uv.
std::vector<Varying> varyings(const std::string& glsl, const char* direction) {
  static const std::regex decl(
      R"(layout\s*\(\s*location\s*=\s*(\d+)\s*\)\s*((?:(?:flat|smooth|noperspective|centroid|sample)\s+)*)(in|out)\s+(\w+)\s+(\w+)\s*;)");
  std::vector<Varying> out;
  for (auto it = std::sregex_iterator(glsl.begin(), glsl.end(), decl); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[3] == direction)
      out.push_back({std::stoi(m[1]), (size_t)m.position(0), (size_t)m.length(0), m[2].str(), m[4].str(), m[5].str()});
  }
  return out;
}

// 0 for types other than float and its vectors, such as integers and matrices;
// matched_to_vertex_outputs then does not narrow them.
int float_components(const std::string& type) {
  return type == "float" ? 1 : type == "vec2" ? 2 : type == "vec3" ? 3 : type == "vec4" ? 4 : 0;
}

// The pixel shader's text linked to the vertex shader's outputs as D3D9
// links semantics: an input the vertex shader does not write reads zero,
// and one that reads fewer components than are written takes the first
// ones. Empty when the text can stay as it is.
std::string matched_to_vertex_outputs(const ShaderSource& vs, const ShaderSource& ps) {
  std::vector<Varying> outputs = varyings(vs.glsl, "out");
  std::string text = ps.glsl;
  bool changed = false;
  std::vector<Varying> inputs = varyings(ps.glsl, "in");
  for (auto in = inputs.rbegin(); in != inputs.rend(); ++in) {  // from the end, so positions stay valid
    auto out =
        std::find_if(outputs.begin(), outputs.end(), [&](const Varying& o) { return o.location == in->location; });
    std::string replacement;
    if (out == outputs.end()) {
      // The input becomes a constant of the same name and type, for example "const vec2 uv =
      // vec2(0);", so the code that reads it needs no change.
      replacement = "const " + in->type + " " + in->name + " = " + in->type + "(0);";
    } else if (out->type != in->type && float_components(in->type) &&
               float_components(out->type) > float_components(in->type)) {
      // Declares the input as wide as the output and turns the old name into a macro. With a vec4
      // output and a vec2 input uv at location 2, the text gets "layout(location = 2) in vec4
      // dx9_in2;" and "#define uv vec2(dx9_in2)". The define needs its own line, hence the
      // newlines.
      std::string wide = "dx9_in" + std::to_string(in->location);
      replacement = "layout(location = " + std::to_string(in->location) + ") " + in->qualifiers + "in " + out->type +
                    " " + wide + ";\n#define " + in->name + " " + in->type + "(" + wide + ")\n";
    } else {
      // Equal types need no change. Other differences, such as an input wider than its output, are
      // left for the linker to judge.
      continue;
    }
    text.replace(in->at, in->length, replacement);
    changed = true;
  }
  // The empty string tells programFor to use the pixel shader compiled at creation instead of
  // compiling another.
  return changed ? text : std::string();
}

struct Fbo {
  FboKey key;
  GLuint name;
};

// 0 when nothing is bound, which matches the defaults in InputKey.
UINT64 serial_of(const Dx9Object* o) { return o ? o->serial : 0; }

// The vertex input a VAO was last set up for. Objects are named by serial:
// a released object's address can come back with another layout.
struct InputKey {
  // The vertex shader counts because its inputs decide the attribute locations, and the index
  // buffer because its binding is stored in the VAO.
  UINT64 decl = 0, vs = 0, ib = 0;
  UINT64 vb[MAX_STREAMS] = {};
  UINT offset[MAX_STREAMS] = {}, stride[MAX_STREAMS] = {}, freq[MAX_STREAMS] = {};
  // The same stream settings give different divisors in instanced and ordinary draws, so the flag
  // is part of the key.
  bool instanced = false;
  bool operator==(const InputKey&) const = default;
};

// Runs one device on one GL context. Public methods that issue GL commands make the context
// current first; the private helpers rely on that. Most objects are edited by name, without
// binding them. The members at the end remember what GL was last given, so code that changes GL
// state has to update or invalidate the matching member, or a later draw will skip a call it
// needs.
class GlExecutor : public Executor {
 public:
  ~GlExecutor() override {
    // Null when init failed early; there are then no GL objects to delete. The names must go while
    // their context is still current and before it is deleted.
    if (ctx) {
      makeCurrent();
      for (Fbo& f : fbos) glDeleteFramebuffers(1, &f.name);
      for (Program& p : programs) glDeleteProgram(p.name);
      glDeleteTextures(1, &frontTex);
      glDeleteBuffers(3, ubos);
      glDeleteSamplers(SAMPLER_SLOTS, samplers);
      glDeleteVertexArrays(1, &vao);
      SDL_GL_DeleteContext(ctx);
    }
    // After the context, which was created on this window. A window of the application is left
    // alone.
    if (ownWindow) SDL_DestroyWindow(window);
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Each handle and flag is set as soon as its step succeeds, so after a failure part way the
  // destructor undoes just what was done.
  HRESULT init(IDirect3DDevice9* d) override {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return D3DERR_NOTAVAILABLE;
    videoInit = true;
    // SDL reads these attributes when it creates the window and the context, so they come before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window in the present parameters wins over the one the device was created with.
    window = d->pp.hDeviceWindow ? d->pp.hDeviceWindow : d->window;
    if (!window) {
      // A context needs a window even when nothing is shown, so a hidden one stands in for it.
      window = SDL_CreateWindow("dx9", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      ownWindow = true;
    }
    if (!window) return D3DERR_NOTAVAILABLE;
    ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
      fprintf(stderr, "dx9: no OpenGL 4.5 context: %s\n", SDL_GetError());
      return D3DERR_NOTAVAILABLE;
    }
    makeCurrent();
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // The limit may be queried only where one of the extensions exists. Otherwise maxAnisotropy
    // stays 1, and applySamplers leaves the parameter untouched.
    if (has_extension("GL_ARB_texture_filter_anisotropic") || has_extension("GL_EXT_texture_filter_anisotropic"))
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
    glCreateBuffers(3, ubos);
    // One vec4 register takes 16 bytes, so this is 256 * 16 = 4096 bytes.
    glNamedBufferData(ubos[0], VS_CONST_REGS * 16, nullptr, GL_DYNAMIC_DRAW);
    // Larger than the 224 pixel registers in DeviceState, which fill the first 3584 of these 4096
    // bytes.
    glNamedBufferData(ubos[1], 256 * 16, nullptr, GL_DYNAMIC_DRAW);
    // Two vec4: dx9_pixfix and dx9_atest, the same eight floats as the fixup member.
    glNamedBufferData(ubos[2], 32, nullptr, GL_DYNAMIC_DRAW);
    // The index is the binding point: 0 for vertex constants, 1 for pixel constants, and 2 for the
    // block in FIXUP_BLOCK, whose text names that number.
    for (int i = 0; i < 3; i++) glBindBufferBase(GL_UNIFORM_BUFFER, i, ubos[i]);
    glCreateSamplers(SAMPLER_SLOTS, samplers);
    // Sampler object i stays on unit i for good. applySamplers changes its parameters and the
    // texture beside it, not this binding.
    for (int i = 0; i < SAMPLER_SLOTS; i++) glBindSampler(i, samplers[i]);
    // The one VAO stays bound for the context's life, and applyInput edits it in place.
    glCreateVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // Image rows in memory are then taken as tightly packed. Under GL's default alignment of 4, a
    // row of three 2-byte pixels would be read as 8 bytes instead of 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    invalidateState();
    return resetBackBuffer(d);
  }

  // Gives the back buffer a fresh image at its present size, then brings the window's fullscreen
  // state and the swap interval in line with the present parameters. Used by init and again after
  // the size changes.
  HRESULT resetBackBuffer(IDirect3DDevice9* d) override {
    makeCurrent();
    IDirect3DSurface9* bb = d->backBuffer;
    // destroy() also drops the framebuffers built on the old image and clears exec.
    if (bb->exec) destroy(bb);
    GlImage* img = new GlImage;
    img->format = gl_format(bb->format);
    glCreateTextures(GL_TEXTURE_2D, 1, &img->name);
    // Always GL_RGBA8, whatever the surface's format says: present copies this image into frontTex
    // with glCopyImageSubData, which needs compatible formats.
    glTextureStorage2D(img->name, 1, GL_RGBA8, bb->width, bb->height);
    bb->exec = img;
    if (window) {
      Uint32 flags = SDL_GetWindowFlags(window);
      // The mode is switched only when it differs from the one asked for. The hidden window made
      // by init is never switched.
      bool full = flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
      if (!ownWindow && full != !d->pp.Windowed)
        SDL_SetWindowFullscreen(window, d->pp.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    // The interval belongs to the current context, so makeCurrent has to come first. Every setting
    // other than IMMEDIATE waits for one refresh.
    SDL_GL_SetSwapInterval(d->pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    return glGetError() == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
  }

  bool keepsTargetShadows() const override { return false; }

  // Size in pixels, which on a high-density display can exceed the window size. The window size is
  // the fallback when SDL reports an empty drawable, and 640x480 the answer without a window.
  void clientSize(HWND w, UINT& width, UINT& height) override {
    int x = 640, y = 480;
    if (w) {
      SDL_GL_GetDrawableSize(w, &x, &y);
      if (x <= 0 || y <= 0) SDL_GetWindowSize(w, &x, &y);
    }
    width = (UINT)x;
    height = (UINT)y;
  }

  HRESULT createTexture(IDirect3DTexture9* t) override {
    makeCurrent();
    GlImage* img = new GlImage;
    img->format = gl_format(t->format);
    // Set before the GL calls, so destroy() can find and free the image even if its storage fails.
    t->exec = img;
    // Discards an error left by an earlier call, so the check at the end judges this creation
    // alone.
    glGetError();
    glCreateTextures(GL_TEXTURE_2D, 1, &img->name);
    // storageLevels can exceed the levels the application sees, which leaves room for the
    // generated chain. The storage is immutable, as the view in srgb_name requires.
    glTextureStorage2D(img->name, (GLsizei)t->storageLevels, img->format->internal, t->width, t->height);
    img->autogen = t->usage & D3DUSAGE_AUTOGENMIPMAP;
    glTextureParameteriv(img->name, GL_TEXTURE_SWIZZLE_RGBA, img->format->swizzle);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
  }

  HRESULT createSurface(IDirect3DSurface9* s) override {
    // A default-pool plain surface lives on the GPU (StretchRect copies from
    // it); the other plain surfaces stay CPU memory.
    if (s->kind == IDirect3DSurface9::OffscreenPlain && s->pool == D3DPOOL_DEFAULT) return createPlainImage(s);
    // Texture levels and the back buffer get their images from createTexture and resetBackBuffer,
    // and the remaining plain surfaces need none.
    if (s->kind != IDirect3DSurface9::DepthStencil) return D3D_OK;
    makeCurrent();
    GlImage* img = new GlImage;
    img->format = gl_format(s->format);
    // Depth surfaces are never sampled here, so a renderbuffer is enough. fboFor attaches depth by
    // that type.
    img->renderbuffer = true;
    s->exec = img;
    glGetError();
    glCreateRenderbuffers(1, &img->name);
    glNamedRenderbufferStorage(img->name, img->format->internal, s->width, s->height);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
  }

  // A one-level texture rather than a renderbuffer, so uploadLevel can write it and stretchRect
  // can attach it.
  HRESULT createPlainImage(IDirect3DSurface9* s) {
    makeCurrent();
    GlImage* img = new GlImage;
    img->format = gl_format(s->format);
    s->exec = img;
    glGetError();
    glCreateTextures(GL_TEXTURE_2D, 1, &img->name);
    glTextureStorage2D(img->name, 1, img->format->internal, s->width, s->height);
    if (glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
    // Sends the initial contents from the shadow; with an empty shadow nothing is sent.
    uploadLevel(s);
    return D3D_OK;
  }

  // Copies the whole level from its shadow to GL, even if only part of it changed. Does nothing
  // for a surface without a GL image or without a shadow.
  void uploadLevel(IDirect3DSurface9* s) override {
    makeCurrent();
    GlImage* img = gl<GlImage>(s->container ? s->container : s);
    if (!img || s->shadow.empty()) return;
    // GL takes compressed blocks by internal format and byte count, other pixels by upload format
    // and component type.
    if (format_info(s->format)->compressed)
      glCompressedTextureSubImage2D(img->name, s->level, 0, 0, s->width, s->height, img->format->internal,
                                    (GLsizei)s->shadow.size(), s->shadow.data());
    else
      glTextureSubImage2D(img->name, s->level, 0, 0, s->width, s->height, img->format->upload, img->format->type,
                          s->shadow.data());
    // The new level is not spread to the lower ones here. applySamplers rebuilds them when the
    // texture is next sampled, so several uploads in a row cost one rebuild.
    img->mipsStale = img->autogen;
  }

  HRESULT createBuffer(Dx9Buffer* b, bool) override {
    makeCurrent();
    GlBuffer* buf = new GlBuffer;
    b->exec = buf;
    glGetError();
    glCreateBuffers(1, &buf->name);
    // A shadow that is not empty must hold at least b->size bytes, because GL reads that many.
    // With an empty one data() may be null, and the contents start undefined.
    glNamedBufferData(buf->name, b->size, b->shadow.data(),
                      (b->usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
  }

  void uploadBuffer(Dx9Buffer* b, UINT offset, UINT size, bool discard) override {
    makeCurrent();
    GlBuffer* buf = gl<GlBuffer>(b);
    // Orphaning gives the driver fresh storage instead of waiting for draws in flight.
    if (discard) glNamedBufferData(buf->name, b->size, nullptr, GL_STREAM_DRAW);
    // The shadow and the GL buffer share offsets. After a discard, bytes outside this range are
    // undefined; a size of 0 just replaces the storage.
    if (size) glNamedBufferSubData(buf->name, offset, size, b->shadow.data() + offset);
  }

  // Maps the whole buffer and returns its first byte, so a lock offset is the caller's to add.
  // Returns null when GL cannot map it. With noOverwrite GL does not wait for earlier draws, and
  // the caller must not write bytes that those draws still read.
  BYTE* mapBuffer(Dx9Buffer* b, bool discard, bool noOverwrite) override {
    makeCurrent();
    GLbitfield access = GL_MAP_WRITE_BIT;
    if (discard) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    if (noOverwrite) access |= GL_MAP_UNSYNCHRONIZED_BIT;
    return (BYTE*)glMapNamedBufferRange(gl<GlBuffer>(b)->name, 0, b->size, access);
  }

  // Has to run before a draw uses the buffer, as GL refuses draws from a buffer mapped this way.
  void unmapBuffer(Dx9Buffer* b) override {
    makeCurrent();
    glUnmapNamedBuffer(gl<GlBuffer>(b)->name);
  }

  // Compiling at creation makes a rejected shader fail here rather than at its first draw. Linking
  // has to wait for a pair.
  HRESULT createShader(Dx9Shader* s) override {
    makeCurrent();
    GlShader* sh = new GlShader;
    s->exec = sh;
    sh->shader = compile(s->source);
    return sh->shader ? D3D_OK : D3DERR_INVALIDCALL;
  }

  // Frees the GL side of an object. exec is cleared first, so a second call does nothing. Without
  // a context only the CPU-side record is deleted.
  void destroy(Dx9Object* o) override {
    GlObject* obj = (GlObject*)o->exec;
    if (!obj) return;
    o->exec = nullptr;
    if (ctx) {
      makeCurrent();
      if (auto* img = dynamic_cast<GlImage*>(obj)) {
        // Either name, the sRGB view or the image, may be attached to cached framebuffers or bound
        // to a unit. GL can hand a deleted name out again, so the caches must forget both, or a
        // new texture with an old number would pass for already bound.
        for (GLuint name : {img->srgbView, img->name}) {
          if (!name) continue;
          dropFbos(name);
          for (auto& t : boundTex)
            if (t == name) t = ~0u;
        }
        if (img->srgbView) glDeleteTextures(1, &img->srgbView);
        if (img->renderbuffer)
          glDeleteRenderbuffers(1, &img->name);
        else
          glDeleteTextures(1, &img->name);
      } else if (auto* buf = dynamic_cast<GlBuffer*>(obj)) {
        glDeleteBuffers(1, &buf->name);
        // The VAO may still refer to this buffer, so the next draw sets up its whole input again.
        inputValid = false;
      } else if (auto* sh = dynamic_cast<GlShader*>(obj)) {
        // Before the shader is gone, because the program cache finds its entries by this address.
        dropPrograms(static_cast<Dx9Shader*>(o));
        glDeleteShader(sh->shader);
        inputValid = false;
      } else if (auto* q = dynamic_cast<GlQuery*>(obj)) {
        if (q->sync) glDeleteSync(q->sync);
      }
    }
    delete obj;
  }

  void clear(const DeviceState& st, DWORD flags, const D3DRECT& r, D3DCOLOR color, float z, DWORD stencil) override {
    makeCurrent();
    // Targets are bound without sRGB, so the clear colour is stored as given.
    GLuint fbo = bindTargets(st);
    // D3D9 clears ignore the write masks and stop at the viewport.
    setScissor(true, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
    if (flags & D3DCLEAR_TARGET) {
      float rgba[4];
      unpack_color(color, rgba);
      for (int i = 0; i < MAX_RENDER_TARGETS; i++) {
        // The index passed to the clear is a draw buffer number, which fboFor keeps equal to the
        // render target slot.
        if (!st.rt[i]) continue;
        glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearNamedFramebufferfv(fbo, GL_COLOR, i, rgba);
      }
    }
    bool depth = flags & D3DCLEAR_ZBUFFER, sten = flags & D3DCLEAR_STENCIL;
    // GL clears obey the write masks, so the masks are opened here and again for stencil below.
    if (depth) glDepthMask(GL_TRUE);
    if (sten) glStencilMask(0xFF);
    // Depth and stencil share one image, and clearing both takes a single call.
    if (depth && sten)
      glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, z, (GLint)(stencil & 0xFF));
    else if (depth)
      glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &z);
    else if (sten) {
      GLint s = (GLint)(stencil & 0xFF);
      glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
    }
    // The masks opened above no longer match the recorded states. Without this the next draw would
    // take them as already set and write through closed channels.
    forget(st, {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3,
                D3DRS_ZWRITEENABLE, D3DRS_STENCILWRITEMASK});
  }

  // Brings GL in line with the device state and issues one draw. Both shaders and a declaration
  // must be bound, and an index buffer for an indexed call, as they are used without a null check.
  HRESULT draw(const DeviceState& st, const DrawCall& call) override {
    if (!makeCurrent()) return D3D_OK;
    const Program& program = programFor(st.vs, st.ps);
    if (!program.linked) return D3DERR_INVALIDCALL;
    // Must precede applyRenderStates: when the depth surface changes, bindTargets marks the states
    // that depend on it to be sent again.
    bindTargets(st, st.rs[D3DRS_SRGBWRITEENABLE] != 0);
    const RECT& sc = st.scissor;
    setScissor(st.rs[D3DRS_SCISSORTESTENABLE] != 0, sc.left, sc.top, sc.right - sc.left, sc.bottom - sc.top);
    applyViewport(st);
    applyRenderStates(st);
    applyShaders(st, program.name);
    applySamplers(st);
    // Instancing needs an indexed draw with stream 0 marked as indexed data. In other cases the
    // stream divisors are ignored.
    bool instanced = call.indexed && (st.streams[0].freq & D3DSTREAMSOURCE_INDEXEDDATA);
    applyInput(st, instanced);
    GLenum mode = primitive_mode(call.type);
    if (call.indexed) {
      // GL wants a byte offset into the index buffer: starting at index 6 gives 12 bytes with
      // 16-bit indices and 24 with 32-bit ones. vertexCount here is the number of indices, and
      // baseVertex is added to each of them.
      bool wide = st.ib->format == D3DFMT_INDEX32;
      glDrawElementsInstancedBaseVertex(mode, (GLsizei)call.vertexCount, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                        (const void*)(uintptr_t)(call.start * (wide ? 4 : 2)), (GLsizei)call.instances,
                                        call.baseVertex);
    } else {
      glDrawArrays(mode, (GLint)call.start, (GLsizei)call.vertexCount);
    }
    return D3D_OK;
  }

  void stretchRect(IDirect3DSurface9* src, const RECT& s, IDirect3DSurface9* dst, const RECT& d,
                   D3DTEXTUREFILTERTYPE filter) override {
    makeCurrent();
    FboKey rk, dk;
    rk.color[0] = attachment_of(src);
    dk.color[0] = attachment_of(dst);
    // A surface without a GL image, such as a plain one in CPU memory, has nothing to blit and the
    // call is dropped.
    if (!rk.color[0].name || !dk.color[0].name) return;
    touch(dst);
    // Blits obey the scissor test and sRGB encoding, so both go off. The setters record this, and
    // the next draw turns on what it needs.
    setScissor(false, 0, 0, 0, 0);
    setSrgbWrites(false);
    glBlitNamedFramebuffer(fboFor(rk), fboFor(dk), s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                           GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  }

  // Copies the back buffer to frontTex, blits it to the window and swaps.
  void present(IDirect3DDevice9* d) override {
    makeCurrent();
    IDirect3DSurface9* bb = d->backBuffer;
    FboKey k;
    k.color[0] = attachment_of(bb);
    GLuint src = fboFor(k);
    setScissor(false, 0, 0, 0, 0);
    setSrgbWrites(false);
    // The copy is remade when the back buffer changes size. On the first call frontTex is 0, which
    // glDeleteTextures ignores.
    if (frontW != bb->width || frontH != bb->height) {
      glDeleteTextures(1, &frontTex);
      glCreateTextures(GL_TEXTURE_2D, 1, &frontTex);
      glTextureStorage2D(frontTex, 1, GL_RGBA8, bb->width, bb->height);
      frontW = bb->width;
      frontH = bb->height;
    }
    // Taken so readFront can return the last presented frame, since the application may draw over
    // the back buffer after this.
    glCopyImageSubData(gl<GlImage>(bb)->name, GL_TEXTURE_2D, 0, 0, 0, 0, frontTex, GL_TEXTURE_2D, 0, 0, 0, 0, bb->width,
                       bb->height, 1);
    // The window's row 0 is its bottom row.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // The destination's y runs from h to 0, which flips the picture: in a window 720 pixels high,
    // source row 0 lands on row 719, GL's top row.
    glBlitNamedFramebuffer(src, 0, 0, 0, bb->width, bb->height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    // Makes the next bindTargets bind its framebuffer again, whatever the swap left bound.
    boundFbo = ~0u;
  }

  // The last presented frame as 4-byte BGRA, top row first. Before the first present both sizes
  // are 0 and the output is empty.
  void readFront(IDirect3DDevice9*, std::vector<BYTE>& out, UINT& w, UINT& h) override {
    makeCurrent();
    w = frontW;
    h = frontH;
    out.assign((size_t)w * h * 4, 0);
    if (frontTex) glGetTextureImage(frontTex, 0, GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)out.size(), out.data());
  }

  void readSurface(IDirect3DSurface9* s, std::vector<BYTE>& out) override {
    makeCurrent();
    const FormatInfo* f = format_info(s->format);
    // Sized in the surface's own format, with rows of blocks for compressed ones, and zeroed. A
    // depth renderbuffer is not read and yields these zeros.
    out.assign((size_t)row_pitch(*f, s->width) * row_count(*f, s->height), 0);
    const GlImage* img = gl<GlImage>(s->container ? s->container : s);
    if (!img && !s->shadow.empty()) out = s->shadow;  // a surface only the CPU holds
    if (!img || img->renderbuffer) return;
    if (f->compressed)
      glGetCompressedTextureSubImage(img->name, s->level, 0, 0, 0, s->width, s->height, 1, (GLsizei)out.size(),
                                     out.data());
    else
      glGetTextureSubImage(img->name, s->level, 0, 0, 0, s->width, s->height, 1, img->format->upload, img->format->type,
                           (GLsizei)out.size(), out.data());
  }

  void windowPosition(IDirect3DDevice9*, int& x, int& y) override {
    x = y = 0;
    // The hidden window has no position that means anything to the application, so it reports 0,0.
    if (!ownWindow) SDL_GetWindowPosition(window, &x, &y);
  }

  // Places a fence behind the commands given so far. Issuing again replaces the earlier fence, so
  // poll answers for the latest one.
  void issue(IDirect3DQuery9* q) override {
    makeCurrent();
    GlQuery* g = gl<GlQuery>(q);
    if (!g) q->exec = g = new GlQuery;
    if (g->sync) glDeleteSync(g->sync);
    g->sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }

  // Asks without blocking, as the timeout is 0. The flush bit matters: an unflushed fence might
  // never reach the GPU, and a caller looping until S_OK would not finish. A query that was never
  // issued counts as done.
  HRESULT poll(IDirect3DQuery9* q) override {
    makeCurrent();
    GlQuery* g = gl<GlQuery>(q);
    if (!g || !g->sync) return S_OK;
    return glClientWaitSync(g->sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED ? S_FALSE : S_OK;
  }

 private:
  SDL_Window* window = nullptr;
  SDL_GLContext ctx = nullptr;
  // Which of the window and SDL's video subsystem the destructor has to give back.
  bool ownWindow = false, videoInit = false;
  // Vertex constants, pixel constants and the fixup block, in binding order.
  GLuint ubos[3] = {};
  GLuint samplers[SAMPLER_SLOTS] = {};
  GLuint vao = 0;
  // The last presented frame, frontW by frontH; 0 until the first present.
  GLuint frontTex = 0;
  UINT frontW = 0, frontH = 0;
  std::vector<Fbo> fbos;
  std::vector<Program> programs;

  // What GL was last given, so unchanged state is not sent again.
  GLuint boundFbo = ~0u;
  // While false, appliedRs holds no usable values and each state group is sent.
  bool rsValid = false;
  DWORD appliedRs[RENDER_STATE_SLOTS];
  // Whether the bound targets include a depth surface, and below the depth precision. Both
  // influence GL state that the render states alone do not determine.
  bool depthBound = false;
  int depthBits = 24;
  bool srgbWrites = false;  // GL_FRAMEBUFFER_SRGB
  float maxAnisotropy = 1.0f;
  D3DVIEWPORT9 appliedViewport{};
  bool viewportValid = false;
  float fixup[8] = {};
  GLuint boundProgram = 0;
  GLuint boundTex[SAMPLER_SLOTS];
  DWORD appliedSamp[SAMPLER_SLOTS][D3DSAMP_COUNT];
  bool sampValid[SAMPLER_SLOTS] = {};
  bool inputValid = false;
  InputKey inputKey;
  // One bit per attribute location enabled in the VAO. It stays true to GL even when inputValid is
  // cleared.
  unsigned enabledAttribs = 0;
  bool scissorOn = false;
  // The impossible size of -1 makes the first enabled scissor differ, so it is sent.
  GLint scissor[4] = {-1, -1, -1, -1};

  // A GL shader object of the wrapped program text; 0 when GL rejects it.
  GLuint compile(const ShaderSource& source) {
    // The pixel shader variants from programFor come through here too, so they get the same
    // wrapper as the originals.
    std::string text = wrap_program(source);
    GLuint shader = glCreateShader(source.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const char* p = text.c_str();
    glShaderSource(shader, 1, &p, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char info[2048] = "";
    glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
    fprintf(stderr, "dx9: GLSL %s shader rejected:\n%s\n", source.pixel ? "pixel" : "vertex", info);
    glDeleteShader(shader);
    return 0;
  }

  // False when the context cannot be made current (its window is gone): GL
  // then ignores every call, so there is nothing to draw into.
  bool makeCurrent() { return SDL_GL_GetCurrentContext() == ctx || SDL_GL_MakeCurrent(window, ctx) == 0; }

  // Marks everything as unknown so the next draw sends it. Texture units use ~0u because 0 is a
  // real value there, meaning no texture.
  void invalidateState() {
    boundFbo = ~0u;
    rsValid = viewportValid = inputValid = false;
    boundProgram = 0;
    for (auto& t : boundTex) t = ~0u;
    for (auto& v : sampValid) v = false;
    // The first element is otherwise 1/width or 0, so a negative one forces the block to be
    // uploaded.
    fixup[0] = -1.0f;
  }

  // Off for clears and blits, which copy values as they are.
  void setSrgbWrites(bool on) {
    if (on == srgbWrites) return;
    if (on)
      glEnable(GL_FRAMEBUFFER_SRGB);
    else
      glDisable(GL_FRAMEBUFFER_SRGB);
    srgbWrites = on;
  }

  // When the test is off the rectangle is ignored and the recorded one stays valid, since GL keeps
  // it. No y flip is needed, as row 0 of the images is the top row.
  void setScissor(bool on, GLint x, GLint y, GLint w, GLint h) {
    if (on != scissorOn) {
      if (on)
        glEnable(GL_SCISSOR_TEST);
      else
        glDisable(GL_SCISSOR_TEST);
      scissorOn = on;
    }
    if (on && (scissor[0] != x || scissor[1] != y || scissor[2] != w || scissor[3] != h)) {
      glScissor(x, y, w, h);
      scissor[0] = x, scissor[1] = y, scissor[2] = w, scissor[3] = h;
    }
  }

  // Finds the framebuffer for a set of attachments or builds it. Entries live until dropFbos
  // removes them with one of their images.
  GLuint fboFor(const FboKey& key) {
    for (const Fbo& f : fbos)
      if (f.key == key) return f.name;
    Fbo f{key, 0};
    glCreateFramebuffers(1, &f.name);
    GLenum bufs[MAX_RENDER_TARGETS];
    for (int i = 0; i < MAX_RENDER_TARGETS; i++) {
      const Attachment& a = key.color[i];
      // Output i goes to attachment i and empty slots get GL_NONE, so a gap between targets does
      // not shift the later ones.
      bufs[i] = a.name ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
      if (a.name) glNamedFramebufferTexture(f.name, GL_COLOR_ATTACHMENT0 + i, a.name, a.level);
    }
    if (key.depth.name)
      glNamedFramebufferRenderbuffer(f.name, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, key.depth.name);
    glNamedFramebufferDrawBuffers(f.name, MAX_RENDER_TARGETS, bufs);
    // The blits in stretchRect and present read from colour slot 0.
    glNamedFramebufferReadBuffer(f.name, GL_COLOR_ATTACHMENT0);
    fbos.push_back(f);
    return f.name;
  }

  // Removes the framebuffers that use an image about to be deleted. Textures and renderbuffers are
  // numbered separately, so a texture may match a depth name by chance; that framebuffer is simply
  // built again at its next use.
  void dropFbos(GLuint image) {
    for (size_t i = 0; i < fbos.size();) {
      const FboKey& k = fbos[i].key;
      bool uses = k.depth.name == image;
      for (const Attachment& a : k.color) uses |= a.name == image && !a.renderbuffer;
      if (uses) {
        if (boundFbo == fbos[i].name) boundFbo = ~0u;
        glDeleteFramebuffers(1, &fbos[i].name);
        // The last entry fills the gap, and i does not advance because that entry has not been
        // looked at yet.
        fbos[i] = fbos.back();
        fbos.pop_back();
      } else {
        i++;
      }
    }
  }

  // Drawing into a level-0 target leaves an automatic chain behind.
  static void touch(const IDirect3DSurface9* s) {
    // A surface outside a texture has no mip chain.
    if (!s || !s->container) return;
    GlImage* img = gl<GlImage>(s->container);
    if (img && img->autogen) img->mipsStale = true;
  }

  // With sRGB on, 8-bit colour targets are bound as sRGB so GL encodes what
  // is written (clears keep their colours as given).
  GLuint bindTargets(const DeviceState& st, bool srgb = false) {
    setSrgbWrites(srgb);
    FboKey key;
    for (int i = 0; i < MAX_RENDER_TARGETS; i++) {
      // The sRGB view has its own GL name, so the same targets use one framebuffer with sRGB
      // writes and another without.
      key.color[i] = attachment_of(st.rt[i], srgb);
      touch(st.rt[i]);
    }
    key.depth = attachment_of(st.ds);
    GLuint fbo = fboFor(key);
    if (fbo != boundFbo) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
      boundFbo = fbo;
    }
    bool depth = key.depth.name != 0;
    int bits = st.ds && st.ds->format == D3DFMT_D16 ? 16 : 24;
    // The depth and stencil enables depend on depthBound and the bias on depthBits. changed()
    // compares render states only and would miss such a switch, so one state from each of the
    // three groups is forgotten.
    if (depth != depthBound || bits != depthBits) {
      depthBound = depth;
      depthBits = bits;
      forget(st, {D3DRS_ZENABLE, D3DRS_STENCILENABLE, D3DRS_DEPTHBIAS});
    }
    return fbo;
  }

  // Y is passed on unflipped, because the images keep their top row as row 0.
  void applyViewport(const DeviceState& st) {
    const D3DVIEWPORT9& v = st.viewport;
    if (viewportValid && memcmp(&v, &appliedViewport, sizeof(v)) == 0) return;
    glViewport(v.X, v.Y, v.Width, v.Height);
    glDepthRangef(v.MinZ, v.MaxZ);
    appliedViewport = v;
    viewportValid = true;
  }

  // True when any of the states differs from what GL was last given (and
  // records them as given), so each group of GL calls is sent only when one
  // of its own states changed.
  bool changed(const DWORD* rs, std::initializer_list<D3DRENDERSTATETYPE> states) {
    // The loop does not stop at the first difference, since each state has to be recorded. A state
    // may appear in only one group: a second group listing it would find it already recorded and
    // skip its GL calls.
    bool differs = !rsValid;
    for (D3DRENDERSTATETYPE s : states)
      if (appliedRs[s] != rs[s]) {
        appliedRs[s] = rs[s];
        differs = true;
      }
    return differs;
  }

  // The next draw sends these states again (a clear overrode them in GL).
  void forget(const DeviceState& st, std::initializer_list<D3DRENDERSTATETYPE> states) {
    // The complement differs from the state's present value, so changed() resends its whole group.
    for (D3DRENDERSTATETYPE s : states) appliedRs[s] = ~st.rs[s];
  }

  void applyRenderStates(const DeviceState& st) {
    const DWORD* rs = st.rs;
    if (changed(rs, {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_SEPARATEALPHABLENDENABLE,
                     D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOP, D3DRS_BLENDOPALPHA, D3DRS_BLENDFACTOR}))
      applyBlend(rs);
    if (changed(rs,
                {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3})) {
      static const D3DRENDERSTATETYPE masks[] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                 D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
      for (int i = 0; i < MAX_RENDER_TARGETS; i++) {
        // Bits 1, 2, 4 and 8 are red, green, blue and alpha: a mask of 7 writes colour and keeps
        // alpha.
        DWORD m = rs[masks[i]];
        glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
      }
    }
    if (changed(rs, {D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE})) {
      // Without a depth surface D3D9 skips the depth and stencil tests.
      if (depthBound && rs[D3DRS_ZENABLE])
        glEnable(GL_DEPTH_TEST);
      else
        glDisable(GL_DEPTH_TEST);
      glDepthFunc(compare_func(rs[D3DRS_ZFUNC]));
      glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }
    if (changed(rs, {D3DRS_STENCILENABLE, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILFUNC, D3DRS_STENCILFAIL,
                     D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFUNC,
                     D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS, D3DRS_STENCILWRITEMASK}))
      applyStencil(rs);
    if (changed(rs, {D3DRS_CULLMODE, D3DRS_FILLMODE})) {
      DWORD cull = rs[D3DRS_CULLMODE];
      if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        // D3D9 names the winding to remove, as glCullFace does, so the value maps straight to the
        // matching face.
        glCullFace(cull == D3DCULL_CCW ? ccwFace() : cwFace());
      } else {
        glDisable(GL_CULL_FACE);
      }
      DWORD fill = rs[D3DRS_FILLMODE];
      glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                       : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                   : GL_FILL);
    }
    if (changed(rs, {D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS})) applyDepthBias(rs);
    // Set last because changed() reads it for each group; set earlier, the first draw would
    // compare later groups with unset values.
    rsValid = true;
  }

  void applyBlend(const DWORD* rs) {
    if (rs[D3DRS_ALPHABLENDENABLE])
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    // Without separate alpha blending, alpha uses the colour factors and operation.
    bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE];
    glBlendFuncSeparate(blend_factor(rs[D3DRS_SRCBLEND]), blend_factor(rs[D3DRS_DESTBLEND]),
                        blend_factor(separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND]),
                        blend_factor(separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND]));
    glBlendEquationSeparate(blend_op(rs[D3DRS_BLENDOP]),
                            blend_op(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
    float factor[4];
    unpack_color(rs[D3DRS_BLENDFACTOR], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  }

  void applyStencil(const DWORD* rs) {
    // bindTargets forgets D3DRS_STENCILENABLE when a depth surface comes or goes, which brings
    // control back here.
    if (depthBound && rs[D3DRS_STENCILENABLE])
      glEnable(GL_STENCIL_TEST);
    else
      glDisable(GL_STENCIL_TEST);
    GLint ref = (GLint)(rs[D3DRS_STENCILREF] & 0xFF);
    // Sets both faces first. The two-sided branch below then overrides just the counter-clockwise
    // one, and the reference and masks are shared by both faces.
    glStencilFuncSeparate(GL_FRONT_AND_BACK, compare_func(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
    glStencilOpSeparate(GL_FRONT_AND_BACK, stencil_op(rs[D3DRS_STENCILFAIL]), stencil_op(rs[D3DRS_STENCILZFAIL]),
                        stencil_op(rs[D3DRS_STENCILPASS]));
    if (rs[D3DRS_TWOSIDEDSTENCILMODE]) {
      glStencilFuncSeparate(ccwFace(), compare_func(rs[D3DRS_CCW_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
      glStencilOpSeparate(ccwFace(), stencil_op(rs[D3DRS_CCW_STENCILFAIL]), stencil_op(rs[D3DRS_CCW_STENCILZFAIL]),
                          stencil_op(rs[D3DRS_CCW_STENCILPASS]));
    }
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
  }

  // D3D9's bias is in depth-buffer units of [0, 1]; GL's in steps of the
  // depth format's resolution.
  void applyDepthBias(const DWORD* rs) {
    float bias, slope;
    // The application passes these floats as raw bits in a DWORD, so they are copied bit for bit;
    // a cast would convert the integer instead.
    memcpy(&bias, &rs[D3DRS_DEPTHBIAS], 4);
    memcpy(&slope, &rs[D3DRS_SLOPESCALEDEPTHBIAS], 4);
    bool on = bias != 0.0f || slope != 0.0f;
    // GL has a separate enable for each polygon mode, so all three are set and a change of fill
    // mode needs no work here.
    for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
      if (on)
        glEnable(mode);
      else
        glDisable(mode);
    // A bias of 0.0001 becomes 0.0001 * 2^24 = 1678 steps on a 24-bit buffer but 6.6 steps on a
    // 16-bit one. The slope factor means the same in both APIs.
    glPolygonOffset(slope, bias * (float)(1u << depthBits));
  }

  // With y negated, D3D9's screen-space clockwise triangles are GL's
  // counter-clockwise ones, its front faces.
  static GLenum cwFace() { return GL_FRONT; }
  static GLenum ccwFace() { return GL_BACK; }

  void applyShaders(const DeviceState& st, GLuint program) {
    if (program != boundProgram) {
      glUseProgram(program);
      boundProgram = program;
    }
    // The range includes both ends: registers 4 to 7 are 64 bytes at byte 64. Nothing is sent when
    // lo is above hi. The state is const here, so this code does not reset the range.
    if (st.vsDirtyLo <= st.vsDirtyHi)
      glNamedBufferSubData(ubos[0], st.vsDirtyLo * 16, (st.vsDirtyHi - st.vsDirtyLo + 1) * 16,
                           st.vsConst[st.vsDirtyLo]);
    if (st.psDirtyLo <= st.psDirtyHi)
      glNamedBufferSubData(ubos[1], st.psDirtyLo * 16, (st.psDirtyHi - st.psDirtyLo + 1) * 16,
                           st.psConst[st.psDirtyLo]);
    // Clip space is 2 units wide, so 1/width is half a pixel: at width 640, 1/640 * 320 = 0.5. An
    // empty viewport gives 0 rather than dividing by it.
    const D3DVIEWPORT9& v = st.viewport;
    // D3D9 samples pixels at integer positions, GL half a pixel further:
    // geometry moves half a pixel right and down (y is already negated).
    float f[8] = {v.Width ? 1.0f / (float)v.Width : 0.0f,
                  v.Height ? 1.0f / (float)v.Height : 0.0f,
                  0.0f,
                  0.0f,
                  st.rs[D3DRS_ALPHATESTENABLE] ? 1.0f : 0.0f,
                  (float)st.rs[D3DRS_ALPHAFUNC],
                  (float)(st.rs[D3DRS_ALPHAREF] & 0xFF),
                  0.0f};
    // The order must match the block: four floats for dx9_pixfix, then the alpha test's enable,
    // function, reference and padding.
    if (memcmp(f, fixup, sizeof(f)) != 0) {
      memcpy(fixup, f, sizeof(f));
      glNamedBufferSubData(ubos[2], 0, sizeof(f), f);
    }
  }

  // The linked program of a shader pair, built when the pair is first drawn. The reference points
  // into the programs vector and holds only until an entry is added or dropped.
  const Program& programFor(const Dx9Shader* vs, const Dx9Shader* ps) {
    for (const Program& p : programs)
      if (p.vs == vs && p.ps == ps) return p;
    GLuint p = glCreateProgram();
    glAttachShader(p, gl<GlShader>(vs)->shader);
    // A pixel shader rewritten for this vertex shader, used in this program alone. If it is not
    // needed or does not compile it stays 0, and the original shader is attached.
    GLuint variant = 0;
    std::string matched = matched_to_vertex_outputs(vs->source, ps->source);
    if (!matched.empty()) {
      ShaderSource source = ps->source;
      source.glsl = matched;
      variant = compile(source);
    }
    glAttachShader(p, variant ? variant : gl<GlShader>(ps)->shader);
    glLinkProgram(p);
    if (variant) glDeleteShader(variant);  // the program keeps what it needs
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    // The failed pair is cached below, so the message appears once and draw() returns
    // D3DERR_INVALIDCALL each time.
    if (!ok) {
      char info[2048] = "";
      glGetProgramInfoLog(p, sizeof(info), nullptr, info);
      fprintf(stderr, "dx9: shader pair does not link; its draws fail:\n%s\n", info);
    }
    programs.push_back({vs, ps, p, ok != 0});
    return programs.back();
  }

  void dropPrograms(const Dx9Shader* s) {
    for (size_t i = 0; i < programs.size();) {
      if (programs[i].vs == s || programs[i].ps == s) {
        // GL keeps a program in use alive after deletion, so it is released first. boundProgram is
        // cleared because a new program could get the same number.
        if (boundProgram == programs[i].name) {
          glUseProgram(0);
          boundProgram = 0;
        }
        glDeleteProgram(programs[i].name);
        programs[i] = programs.back();
        programs.pop_back();
      } else {
        i++;
      }
    }
  }

  // Binds each slot's texture to the unit of the same number and updates that unit's sampler
  // object where its states changed.
  void applySamplers(const DeviceState& st) {
    for (int i = 0; i < SAMPLER_SLOTS; i++) {
      const IDirect3DTexture9* t = st.tex[i];
      GlImage* img = t ? gl<GlImage>(t) : nullptr;
      // The automatic chain is rebuilt just before it is sampled, so many writes to the texture
      // cost one rebuild.
      if (img && img->mipsStale) {
        glGenerateTextureMipmap(img->name);
        img->mipsStale = false;
      }
      GLuint name = !img ? 0 : st.samp[i][D3DSAMP_SRGBTEXTURE] ? srgb_name(img) : img->name;
      if (name != boundTex[i]) {
        glBindTextureUnit(i, name);
        boundTex[i] = name;
      }
      // With no texture the sampler is left as it is. appliedSamp then still describes GL, and the
      // comparison is made when a texture returns.
      if (!name || (sampValid[i] && memcmp(appliedSamp[i], st.samp[i], sizeof(appliedSamp[i])) == 0)) continue;
      const DWORD* s = st.samp[i];
      memcpy(appliedSamp[i], s, sizeof(appliedSamp[i]));
      sampValid[i] = true;
      GLuint smp = samplers[i];
      // Anisotropic filtering has a higher number than linear and counts as linear here; its
      // degree is set further down.
      bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
      bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
      DWORD mip = s[D3DSAMP_MIPFILTER];
      // D3D9 keeps the two filters apart and GL joins them: linear minification with point mips is
      // GL_LINEAR_MIPMAP_NEAREST. With mips off, a filter without a mip part reads the base level
      // only.
      GLenum minf = mip == D3DTEXF_NONE    ? (minLinear ? GL_LINEAR : GL_NEAREST)
                    : mip == D3DTEXF_POINT ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                           : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
      glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
      glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minf);
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, address_mode(s[D3DSAMP_ADDRESSU]));
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, address_mode(s[D3DSAMP_ADDRESSV]));
      glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, address_mode(s[D3DSAMP_ADDRESSW]));
      float border[4];
      unpack_color(s[D3DSAMP_BORDERCOLOR], border);
      glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
      float bias;
      // Like the depth bias, a float stored as raw bits.
      memcpy(&bias, &s[D3DSAMP_MIPMAPLODBIAS], 4);
      glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, bias);
      // D3D9's value is the most detailed level allowed, so 2 keeps sampling away from levels 0
      // and 1. That is a lower bound on GL's level of detail.
      glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, (float)s[D3DSAMP_MAXMIPLEVEL]);
      // D3D9 applies the anisotropy limit only under anisotropic filtering.
      bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
      float degree = aniso ? (float)s[D3DSAMP_MAXANISOTROPY] : 1.0f;
      // Kept between 1 and the driver's limit: 0 becomes 1, and 16 becomes 8 where the limit is 8.
      degree = degree < 1.0f ? 1.0f : degree > maxAnisotropy ? maxAnisotropy : degree;
      if (maxAnisotropy > 1.0f) glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY, degree);
    }
  }

  // Sets up the VAO for the bound declaration, shader and buffers. When the key matches the last
  // setup nothing is sent.
  void applyInput(const DeviceState& st, bool instanced) {
    InputKey key;
    key.decl = serial_of(st.decl);
    key.vs = serial_of(st.vs);
    key.ib = serial_of(st.ib);
    key.instanced = instanced;
    for (int i = 0; i < MAX_STREAMS; i++) {
      key.vb[i] = serial_of(st.streams[i].vb);
      key.offset[i] = st.streams[i].offset;
      key.stride[i] = st.streams[i].stride;
      key.freq[i] = st.streams[i].freq;
    }
    if (inputValid && key == inputKey) return;
    inputKey = key;
    inputValid = true;
    unsigned enabled = 0;
    // Each shader input takes the first declaration element with its usage, index and a known
    // type. An input without one stays disabled and reads GL's constant attribute value.
    for (const ShaderInput& in : st.vs->source.inputs) {
      for (const D3DVERTEXELEMENT9& e : st.decl->elements) {
        // The declaration's end marker carries stream 0xFF.
        if (e.Stream == 0xFF) break;
        GLint size;
        GLenum type;
        GLboolean norm;
        if (e.Usage != in.usage || e.UsageIndex != in.usageIndex || !attrib_format(e.Type, size, type, norm)) continue;
        // The offset is relative to the vertex. The stream's own offset goes into the buffer
        // binding below, and stream numbers serve as binding points.
        glVertexArrayAttribFormat(vao, in.location, size, type, norm, e.Offset);
        glVertexArrayAttribBinding(vao, in.location, e.Stream);
        enabled |= 1u << in.location;
        break;
      }
    }
    // Only locations whose state differs from the VAO are switched. Locations must be below 16 to
    // be reached here.
    for (int loc = 0; loc < 16; loc++) {
      unsigned bit = 1u << loc;
      if ((enabled & bit) && !(enabledAttribs & bit)) glEnableVertexArrayAttrib(vao, loc);
      if (!(enabled & bit) && (enabledAttribs & bit)) glDisableVertexArrayAttrib(vao, loc);
    }
    enabledAttribs = enabled;
    for (int i = 0; i < MAX_STREAMS; i++) {
      const Stream& s = st.streams[i];
      // An unused stream binds buffer 0, which clears what an earlier setup left there.
      GLuint name = s.vb && s.vb->exec ? gl<GlBuffer>(s.vb)->name : 0;
      glVertexArrayVertexBuffer(vao, i, name, s.offset, (GLsizei)s.stride);
      // The low 30 bits hold the count: INSTANCEDATA with 1 advances the stream once per instance.
      // Divisor 0 advances it per vertex, as for stream 0 of an instanced draw.
      glVertexArrayBindingDivisor(vao, i,
                                  instanced && (s.freq & D3DSTREAMSOURCE_INSTANCEDATA) ? (s.freq & 0x3FFFFFFF) : 0);
    }
    glVertexArrayElementBuffer(vao, st.ib && st.ib->exec ? gl<GlBuffer>(st.ib)->name : 0);
  }
};

}  // namespace

// Touches neither SDL nor GL; that begins in init(). The caller owns the result.
Executor* make_gl_executor() { return new GlExecutor; }

// Reads the desktop mode of display 0. A null mode is the request to let go: it gives back the
// video subsystem if it is held and returns false.
bool backend_display_mode(IDirect3D9* d3d, D3DDISPLAYMODE* mode) {
  if (!mode) {
    if (d3d->sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    d3d->sdlVideo = false;
    return false;
  }
  // SDL counts its initialisations, so the flag makes sure each IDirect3D9 takes the subsystem
  // once and gives it back once.
  if (!d3d->sdlVideo) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    d3d->sdlVideo = true;
  }
  SDL_DisplayMode m;
  // On failure *mode is left unchanged, while the subsystem stays held for the next query.
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  *mode = {(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate, D3DFMT_X8R8G8B8};
  return true;
}

}  // namespace dx9
