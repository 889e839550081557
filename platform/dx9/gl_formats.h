// How each D3D9 format is stored in OpenGL, including the swizzle that makes
// sampling return D3D9's values for channels the format lacks.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include "platform/dx9/d3d9_types.h"

namespace dx9 {

struct GlFormat {
  D3DFORMAT format;
  GLenum internal;
  GLenum upload;  // pixel format of the CPU data (0 for compressed)
  GLenum type;
  GLint swizzle[4];
  GLenum srgb;  // the same bits read and written as sRGB (0: the format has no sRGB form)
};

const GlFormat* gl_format(D3DFORMAT format);

}  // namespace dx9
