#pragma once
// The script classes "ColorRamp" and "FloatRamp": instances own a ramp block
// of the shared heap, and host functions take ColorRamp* / FloatRamp*
// parameters (null allowed) that point at it.
#include "scripting/ramps.h"
#include "scripting/sqbind.h"

// Tag classes of the two script classes.
struct SqColorRamp {};
struct SqFloatRamp {};

namespace sqbind {
template <>
int ClassTag<SqColorRamp>::uniqueTag;
template <>
int ClassTag<SqFloatRamp>::uniqueTag;

template <>
struct ScriptClassOf<ColorRamp> {
  using Tag = SqColorRamp;
  static constexpr const char* name = "ColorRamp";
  static constexpr SQRELEASEHOOK hook = &release_hook<ColorRamp>;
};
template <>
struct ScriptClassOf<FloatRamp> {
  using Tag = SqFloatRamp;
  static constexpr const char* name = "FloatRamp";
  static constexpr SQRELEASEHOOK hook = &release_hook<FloatRamp>;
};
}  // namespace sqbind

void register_color_ramp_api(HSQUIRRELVM vm);
void register_float_ramp_api(HSQUIRRELVM vm);
