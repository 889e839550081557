#pragma once
// The script class "HmapMask" and the root functions that apply masks and
// repaint the land: instances own a C++ HmapMask, and host functions take
// HmapMask* parameters (null allowed) that point at it.
#include "scripting/sqbind.h"
#include "world/hmapMask.h"

namespace sqbind {
template <>
int ClassTag<HmapMask>::uniqueTag;

template <>
struct ScriptClassOf<HmapMask> {
  using Tag = HmapMask;
  static constexpr const char* name = "HmapMask";
  static constexpr SQRELEASEHOOK hook = &release_hook<HmapMask>;
};
}  // namespace sqbind

// The class with its members in script order, then apply_height_mask,
// apply_water_mask and repaint_land in the root table.
void register_hmap_mask_class(HSQUIRRELVM vm);
