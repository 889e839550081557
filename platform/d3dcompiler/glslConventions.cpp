/*
 * Finds a varying's GLSL location by adding its semantic index to the start of its name's range:
 * COLOR3 gives 16 + 3 = 19, while COLOR8 exceeds the range and gives -1.
 */
#include "platform/d3dcompiler/glslConventions.h"
#include "platform/d3dcompiler/semantic.h"

namespace d3dc {

int varying_location(const char* semantic) {
  struct Range {
    const char* name;
    int first, count;
  };
  static const Range ranges[] = {
      {"TEXCOORD", 0, 16}, {"COLOR", 16, 8}, {"NORMAL", 24, 4}, {"TANGENT", 28, 2}, {"BINORMAL", 30, 1}, {"FOG", 31, 1},
  };
  Semantic s;
  if (!split_semantic(semantic, &s)) return -1;
  for (const Range& r : ranges)
    if (s.name == r.name) return s.index < r.count ? r.first + s.index : -1;
  return -1;
}

}  // namespace d3dc
