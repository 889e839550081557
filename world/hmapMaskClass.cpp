/*
 * Lets scripts build 256 x 256 fields, read them, and use them to change heights, water depths and
 * cell colours. The wrappers turn script values into C++ arguments and leave the work on the map
 * to HmapMask, apply_height_mask, apply_water_mask and repaint_land. A field comes back from its
 * builder by value and moves to the heap, where a script instance takes it over. Script functions
 * are wrapped in SqFunc and called back cell by cell, so an error in one can surface in the middle
 * of a pass over the map.
 */
#include "world/hmapMaskClass.h"

#include "scripting/rampClasses.h"
#include "scripting/vec4fClass.h"
#include "world/repaint.h"
#include "world/worldGenClosure.h"

using sqbind::SqFunc;
using sqbind::SqObject;

template <>
int sqbind::ClassTag<HmapMask>::uniqueTag = 0;

static const char REPAINT_SHAPE_ERROR[] =
    "repaint_land(): the function must return [colour, ground type] or [colour, ground type, top colour, "
    "surface type]";

// ---- the class -------------------------------------------------------------

// HmapMask(v): a number fills every cell; anything else is called as f(x, y)
// per cell. A failing call frees the half-built field.
static HmapMask mask_from_function(HSQUIRRELVM vm, const SqObject& fn) {
  // The lambda may capture f by reference because the constructor calls it for every cell before
  // it returns.
  SqFunc<float> f(vm, fn);
  return HmapMask([&](int x, int y) { return f(x, y); });
}

static void construct_mask(HSQUIRRELVM vm, SqObject v) {
  // The field is filled as a local first, so a script function that fails does so before the
  // instance is given a pointer.
  HmapMask field = v.isNumeric() ? HmapMask(v.toFloat()) : mask_from_function(vm, v);
  sqbind::HeapPtr<HmapMask> mask = sqbind::make_heap<HmapMask>(std::move(field));
  sqbind::init_instance(mask.get(), vm);
  // Ownership is given up only after init_instance has returned; an exception from it would still
  // find the mask owned by the HeapPtr.
  mask.release();
}

// calcMinMax(): a new array [min, max].
static SQInteger mask_calc_min_max(HSQUIRRELVM vm) {
  SQUserPointer self = nullptr;
  // Stack slot 1 holds the call's 'this'; the tag keeps instances of unrelated classes from being
  // read as a mask.
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &self, sqbind::tag_of<HmapMask>())) || !self)
    return sq_throwerror(vm, "invalid 'this' in C++ method call");
  float lo, hi;
  static_cast<const HmapMask*>(self)->calcMinMax(lo, hi);
  sq_newarray(vm, 0);
  sq_pushfloat(vm, lo);
  // Appending pops the number, so the array is on top again for the next push and, at the end, as
  // the return value.
  sq_arrayappend(vm, -2);
  sq_pushfloat(vm, hi);
  sq_arrayappend(vm, -2);
  return 1;
}

// Every builder's field goes to a new instance of its own.
static HmapMask* new_mask(HmapMask&& field) { return sqbind::make_heap<HmapMask>(std::move(field)).release(); }

static HmapMask* mask_fast_noise(float amp, float persistence) {
  return new_mask(HmapMask::fastNoise(amp, persistence));
}
static HmapMask* mask_from_height() { return new_mask(HmapMask::fromHeight()); }
static HmapMask* mask_from_slope() { return new_mask(HmapMask::fromSlope()); }
static HmapMask* mask_from_water() { return new_mask(HmapMask::fromWater()); }
static HmapMask* mask_from_simplex_noise(float amp, int tile, int octaves, FloatRamp* ramp, float persistence) {
  return new_mask(HmapMask::fromSimplexNoise(amp, tile, octaves, ramp, persistence));
}
static HmapMask* mask_from_voronoi_hills(int tile, float hmin, float hmax, float radius) {
  return new_mask(HmapMask::fromVoronoiHills(tile, hmin, hmax, radius));
}
static HmapMask* mask_from_voronoi_faults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves,
                                          float width) {
  return new_mask(HmapMask::fromVoronoiFaults(tile, hmin, hmax, warpAmp, warpMult, octaves, width));
}

// ---- applying --------------------------------------------------------------

// The script's function gets (value, mask value) with a mask, (value) without.
template <class Apply>
static void apply_script_mask(HSQUIRRELVM vm, const HmapMask* mask, const SqObject& f, Apply apply) {
  // An empty MaskFunc, not a wrapper around null, is what makes the apply function add the mask.
  if (f.isNull()) {
    apply(mask, MaskFunc());
    return;
  }
  SqFunc<float> fn(vm, f);
  // There are two lambdas because a Squirrel function with fixed parameters refuses a call with
  // the wrong number of arguments. For value 2 and mask value 0.5 the script sees f(2, 0.5),
  // without a mask f(2).
  if (mask)
    apply(mask, [&](float v, float m) { return fn(v, m); });
  else
    apply(mask, [&](float v, float) { return fn(v); });
}

static void script_apply_height_mask(HSQUIRRELVM vm, HmapMask* mask, SqObject f) {
  apply_script_mask(vm, mask, f, &apply_height_mask);
}

static void script_apply_water_mask(HSQUIRRELVM vm, HmapMask* mask, SqObject f) {
  apply_script_mask(vm, mask, f, &apply_water_mask);
}

// [colour, ground type] or [colour, ground type, top colour, surface type];
// a colour is packed 0xAARRGGBB when it is an integer, else a vector.
static RepaintResult read_repaint_result(HSQUIRRELVM vm, const SqObject& r) {
  if (!r.isArray()) throw WorldGenError{REPAINT_SHAPE_ERROR};
  SQInteger n = r.getSize(vm);
  // Three elements are refused as well: a top colour has to come with its surface type.
  if (n != 2 && n != 4) throw WorldGenError{REPAINT_SHAPE_ERROR};
  // color and groundType have no initialisers, so both forms must set them; the other two fields
  // keep their defaults in the short form.
  RepaintResult out;
  out.color = to_d3dcolor(vm, sqbind::getElem<SqObject>(vm, r, 0));
  out.groundType = sqbind::getElem<int>(vm, r, 1);
  if (n == 4) {
    out.topColor = to_d3dcolor(vm, sqbind::getElem<SqObject>(vm, r, 2));
    out.surfaceType = sqbind::getElem<int>(vm, r, 3);
  }
  return out;
}

static void script_repaint_land(HSQUIRRELVM vm, SqObject f) {
  if (f.isNull()) {
    // Passing an empty function on leaves the null case to repaint_land's own error.
    repaint_land(RepaintFunc());
    return;
  }
  SqFunc<SqObject> fn(vm, f);
  // The array is checked before repaint_land writes the cell: a badly shaped result at (5, 0)
  // leaves (0, 0) to (4, 0) repainted and (5, 0) as it was.
  repaint_land(
      [&](int x, int z, vec4f color, vec4f topColor) { return read_repaint_result(vm, fn(x, z, color, topColor)); });
}

// ---- registration ----------------------------------------------------------

template <auto F>
static void bind_mask_static(HSQUIRRELVM vm, const SqObject& cls, const char* name) {
  // Binding works on the object on top of the stack, so the class is pushed for it and popped
  // afterwards.
  cls.pushDeref(vm);
  bind_world_gen_to_top<F>(vm, name);
  sq_poptop(vm);
}

void register_hmap_mask_class(HSQUIRRELVM vm) {
  sqbind::ClassBinder<HmapMask> c(vm, "HmapMask");
  c.method(&HmapMask::getraw, "getraw").method(&HmapMask::get, "get");
  // calcMinMax is registered by hand as a raw closure, since it builds its result array on the VM
  // stack itself.
  c.cls.pushDeref(vm);
  sq_pushstring(vm, "calcMinMax", -1);
  sq_newclosure(vm, &mask_calc_min_max, 0);
  // Index -3 is the class, below the name and the closure; the call pops those two and leaves the
  // class for sq_poptop.
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  bind_mask_static<&mask_fast_noise>(vm, c.cls, "fastNoise");
  bind_mask_static<&mask_from_height>(vm, c.cls, "fromHeight");
  bind_mask_static<&mask_from_slope>(vm, c.cls, "fromSlope");
  bind_mask_static<&mask_from_water>(vm, c.cls, "fromWater");
  bind_mask_static<&mask_from_simplex_noise>(vm, c.cls, "fromSimplexNoise");
  bind_mask_static<&mask_from_voronoi_hills>(vm, c.cls, "fromVoronoiHills");
  bind_mask_static<&mask_from_voronoi_faults>(vm, c.cls, "fromVoronoiFaults");
  c.ctor(&construct_mask);

  bind_world_gen_function<&script_apply_height_mask>(vm, "apply_height_mask");
  bind_world_gen_function<&script_apply_water_mask>(vm, "apply_water_mask");
  bind_world_gen_function<&script_repaint_land>(vm, "repaint_land");
}
