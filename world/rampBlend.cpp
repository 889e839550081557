#include "world/rampBlend.h"

#include "scripting/ramps.h"

unsigned ramp_color_blend(const ColorRamp& ramp, float t, int alpha, unsigned oldColor) {
  vec4f sample = ramp.get(t);
  // Alphas outside a byte are clamped rather than wrapped.
  unsigned char a = (unsigned char)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  vec4f fresh = D3dColor(D3dColor::fromVec4f(sample), a).toVec4f();
  vec4f old = D3dColor(oldColor).toVec4f();
  return D3dColor::fromVec4f(old + (fresh - old) * v_splat_w(sample));
}
