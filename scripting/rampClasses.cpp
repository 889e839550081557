/*
 * Exposes the colour and float ramps to scripts. A ramp is built either by the script constructor,
 * which samples a script function, or by a static function that computes the entries from a few
 * values. In both cases the block is allocated on the heap and ownership then leaves this code,
 * for the script instance or the caller.
 */
#include "scripting/rampClasses.h"

#include "scripting/vec4fClass.h"

using sqbind::HeapPtr;
using sqbind::make_heap;
using sqbind::SqFunc;
using sqbind::SqObject;

// The initialiser makes this a definition; without it the line would only declare the member
// again. It must stay in a single source file.
template <>
int sqbind::ClassTag<SqColorRamp>::uniqueTag = 0;
template <>
int sqbind::ClassTag<SqFloatRamp>::uniqueTag = 0;

static void require_function(const SqObject& fn) {
  // Only null is refused here; other values go on to SqFunc.
  if (fn.isNull()) throw sqbind::SquirrelError(sqbind::TYPE_ERROR);
}

// The block belongs to the instance only once all 257 samples have been
// taken; a failing sample frees it.
template <class Ramp, class R, class Convert>
static void construct_sampled(HSQUIRRELVM vm, const SqObject& fn, Convert convert) {
  require_function(fn);
  HeapPtr<Ramp> ramp = make_heap<Ramp>();
  SqFunc<R> f(vm, fn);
  // Dividing by 256 makes the 257 samples cover 0 to 1 with both ends included: entry 128 is taken
  // at 0.5, entry 256 at exactly 1.
  for (int i = 0; i < RAMP_ENTRIES; i++) ramp->entries[i] = convert(f((float)i / 256.0f));
  // The release must follow init_instance: until then the HeapPtr still frees the block if an
  // exception is thrown.
  sqbind::init_instance(ramp.get(), vm);
  ramp.release();
}

// ---- ColorRamp -------------------------------------------------------------

static void construct_color_ramp(HSQUIRRELVM vm, SqObject fn) {
  // The script's result is taken as a plain object and converted by to_color, so the function may
  // return whatever colour forms that accepts.
  construct_sampled<ColorRamp, SqObject>(vm, fn, [vm](const SqObject& c) { return to_color(vm, c); });
}

static ColorRamp* color_fade_in_out(HSQUIRRELVM vm, SqObject c0, SqObject c1, SqObject c2, float fadeIn,
                                    float fadeOut) {
  vec4f a = to_color(vm, c0), b = to_color(vm, c1), c = to_color(vm, c2);
  // With fadeIn and fadeOut both 0.25, entries 0 to 63 rise from c0 to c1, 64 to 192 hold c1, and
  // 193 to 256 fall to c2.
  return make_heap<ColorRamp>(a, b, c, fadeIn, fadeOut).release();
}

static ColorRamp* color_const_ramp(HSQUIRRELVM vm, SqObject c) {
  vec4f v = to_color(vm, c);
  HeapPtr<ColorRamp> ramp = make_heap<ColorRamp>();
  for (vec4f& e : ramp->entries) e = v;
  return ramp.release();
}

static ColorRamp* color_linear(HSQUIRRELVM vm, SqObject c0, SqObject c1) {
  vec4f a = to_color(vm, c0), b = to_color(vm, c1);
  HeapPtr<ColorRamp> ramp = make_heap<ColorRamp>();
  // Entry 0 is c0 and entry 128 lies halfway.
  for (int i = 0; i < RAMP_ENTRIES; i++) ramp->entries[i] = a + (b - a) * ((float)i / 256.0f);
  return ramp.release();
}

void register_color_ramp_api(HSQUIRRELVM vm) {
  sqbind::ClassBinder<SqColorRamp>(vm, "ColorRamp")
      .method(&ColorRamp::get, "get")
      .method(&ColorRamp::dump, "dump")
      .ctor(&construct_color_ramp)
      .staticFunc(&color_fade_in_out, "fadeInOut")
      .staticFunc(&color_const_ramp, "constRamp")
      .staticFunc(&color_linear, "linear");
}

// ---- FloatRamp -------------------------------------------------------------

static void construct_float_ramp(HSQUIRRELVM vm, SqObject fn) {
  construct_sampled<FloatRamp, float>(vm, fn, [](float v) { return v; });
}

static FloatRamp* float_fade_in_out(float a, float b, float c, float fadeIn, float fadeOut) {
  return make_heap<FloatRamp>(a, b, c, fadeIn, fadeOut).release();
}

// The one-value constructor fills every entry with v; the two-value one below spaces them evenly
// from a to b.
static FloatRamp* float_const_ramp(float v) { return make_heap<FloatRamp>(v).release(); }

static FloatRamp* float_linear(float a, float b) { return make_heap<FloatRamp>(a, b).release(); }

void register_float_ramp_api(HSQUIRRELVM vm) {
  sqbind::ClassBinder<SqFloatRamp>(vm, "FloatRamp")
      .method(&FloatRamp::get, "get")
      .method(&FloatRamp::dump, "dump")
      .ctor(&construct_float_ramp)
      .staticFunc(&float_fade_in_out, "fadeInOut")
      .staticFunc(&float_const_ramp, "constRamp")
      .staticFunc(&float_linear, "linear");
}
