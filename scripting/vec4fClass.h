#pragma once
// The script class "vec4f", the root vector functions that come with it, and
// the rules by which host functions turn script values into vectors and colours.
#include "scripting/sqbind.h"

// The value of a script vec4f instance. Its members are the class's
// metamethods; every vector they yield is a new instance.
struct SqVec4f : vec4f {
  explicit SqVec4f(vec4f v) : vec4f(v) {}

  float get(int i) const;
  void set(int i, float v);
  vec4f add(HSQUIRRELVM vm, sqbind::SqObject other) const;
  vec4f sub(HSQUIRRELVM vm, sqbind::SqObject other) const;
  vec4f mul(HSQUIRRELVM vm, sqbind::SqObject other) const;
  vec4f div(HSQUIRRELVM vm, sqbind::SqObject other) const;
  vec4f neg() const;
};

namespace sqbind {
template <>
struct ScriptClassOf<SqVec4f> {
  using Tag = SqVec4f;
  static constexpr const char* name = "vec4f";
  static constexpr SQRELEASEHOOK hook = &release_hook<SqVec4f>;
};
}  // namespace sqbind

// A number is splatted, an array gives its elements 0 to 3, a vec4f instance
// its value; anything else throws "getInst: invalid argument type".
vec4f to_vec4f(HSQUIRRELVM vm, const sqbind::SqObject& value);
// An integer is a packed colour 0xAARRGGBB (each byte / 255); anything else
// goes through to_vec4f.
vec4f to_color(HSQUIRRELVM vm, const sqbind::SqObject& value);
// An integer is kept as it is; anything else goes through to_vec4f and is
// clamped to [0, 1], scaled by 255, rounded and packed.
D3dColor to_d3dcolor(HSQUIRRELVM vm, const sqbind::SqObject& value);

void register_vec4f_api(HSQUIRRELVM vm);
