/*
 * Turns script values into vectors and colours, and gives scripts a vector class along with free
 * vector functions. Operands of the arithmetic metamethods and values for both colour conversions
 * go through to_vec4f, so a number, an array or an instance can stand where a vector is wanted.
 * The constructor and make4f share read_components and so take the same arguments. Scripts can use
 * none of it until register_vec4f_api has run on their VM.
 */
#include "scripting/vec4fClass.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

template <>
int sqbind::ClassTag<SqVec4f>::uniqueTag = 0;

// ---- conversions -----------------------------------------------------------

vec4f to_vec4f(HSQUIRRELVM vm, const SqObject& value) {
  if (value.isNumeric()) return v_splat(value.toFloat());
  if (value.isArray()) {
    float x = sqbind::getElem<float>(vm, value, 0);
    float y = sqbind::getElem<float>(vm, value, 1);
    float z = sqbind::getElem<float>(vm, value, 2);
    float w = sqbind::getElem<float>(vm, value, 3);
    return vec4f(x, y, z, w);
  }
  sqbind::StackRestore keep(vm);
  value.push(vm);
  return sqbind::read_vec4f(vm, -1);
}

vec4f to_color(HSQUIRRELVM vm, const SqObject& value) {
  // Integers must be caught before to_vec4f, which would splat them: 0xFF000000 is opaque black
  // here, while a float 1.0 still becomes (1, 1, 1, 1).
  if (value.isInteger()) return D3dColor((unsigned)value.toInt()).toVec4f();
  return to_vec4f(vm, value);
}

D3dColor to_d3dcolor(HSQUIRRELVM vm, const SqObject& value) {
  if (value.isInteger()) return D3dColor((unsigned)value.toInt());
  return D3dColor::fromVec4f(to_vec4f(vm, value));
}

// ---- the class -------------------------------------------------------------

static int checked_index(int i) {
  // The unsigned cast covers both ends with one test: -1 becomes 4294967295 and fails just as 4
  // does.
  if ((unsigned)i > 3u) throw SquirrelError("vec4f index out of range");
  return i;
}

float SqVec4f::get(int i) const {
  alignas(16) float c[4];
  _mm_store_ps(c, m);
  return c[checked_index(i)];
}

// A bad index throws before m is reloaded, so the vector keeps its old value.
void SqVec4f::set(int i, float v) {
  alignas(16) float c[4];
  _mm_store_ps(c, m);
  c[checked_index(i)] = v;
  m = _mm_load_ps(c);
}

vec4f SqVec4f::add(HSQUIRRELVM vm, SqObject other) const { return *this + to_vec4f(vm, other); }
vec4f SqVec4f::sub(HSQUIRRELVM vm, SqObject other) const { return *this - to_vec4f(vm, other); }
vec4f SqVec4f::mul(HSQUIRRELVM vm, SqObject other) const { return *this * to_vec4f(vm, other); }
vec4f SqVec4f::div(HSQUIRRELVM vm, SqObject other) const { return *this / to_vec4f(vm, other); }
vec4f SqVec4f::neg() const { return -*this; }

// (x) or (x, y, z, w): four components only when exactly four arguments are given.
static vec4f read_components(HSQUIRRELVM vm) {
  SQInteger top = sq_gettop(vm);
  if (top < 2) throw SquirrelError(sqbind::TYPE_ERROR);
  float x = sqbind::getArg<float>(vm, 2);
  // Slot 1 holds the call's this, so four arguments make top 5. With (1, 2, 3) top is 4 and the
  // result is (1, 1, 1, 1).
  if (top != 5) return v_splat(x);
  float w = sqbind::getArg<float>(vm, 5);
  float z = sqbind::getArg<float>(vm, 4);
  float y = sqbind::getArg<float>(vm, 3);
  return vec4f(x, y, z, w);
}

static void construct_vec4f(HSQUIRRELVM vm) {
  sqbind::HeapPtr<SqVec4f> v = sqbind::make_heap<SqVec4f>(read_components(vm));
  // The heap pointer keeps ownership until init_instance has returned; releasing it earlier would
  // leak the object if that call threw.
  sqbind::init_instance(v.get(), vm);
  v.release();
}

// ---- root functions ----------------------------------------------------------

static vec4f make4f(HSQUIRRELVM vm) { return read_components(vm); }

// (x + y) + z of the products, in all four components.
static vec4f dot3(vec4f a, vec4f b) {
  vec4f p = a * b;
  return v_splat((p.x + p.y) + p.z);
}

// The w product is subtracted from itself, which gives 0 for finite values and NaN when the
// product is infinite or NaN.
static vec4f cross(vec4f a, vec4f b) {
  return vec4f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, a.w * b.w - a.w * b.w);
}

static vec4f len3Sq(vec4f v) { return dot3(v, v); }
static vec4f len3(vec4f v) { return v_sqrt(len3Sq(v)); }

static vec4f norm3(vec4f v) {
  vec4f l = len3(v);
  // Also true when the squares underflow to 0. Otherwise w is divided too: (3, 0, 4, 10) has
  // length 5 and gives (0.6, 0, 0.8, 2).
  if (l.x == 0.0f) return v_zero();
  return v / l;
}

// No zero guard: a zero vector gives non-finite components.
static vec4f norm3a(vec4f v) { return v * v_rsqrt(len3Sq(v)); }

static float getx(vec4f v) { return v.x; }
static float gety(vec4f v) { return v.y; }
static float getz(vec4f v) { return v.z; }

void register_vec4f_api(HSQUIRRELVM vm) {
  sqbind::ClassBinder<SqVec4f>(vm, "vec4f")
      .ctor(&construct_vec4f)
      .method(&SqVec4f::get, "_get")
      .method(&SqVec4f::set, "_set")
      .method(&SqVec4f::add, "_add")
      .method(&SqVec4f::sub, "_sub")
      .method(&SqVec4f::mul, "_mul")
      .method(&SqVec4f::div, "_div")
      .method(&SqVec4f::neg, "_unm");
  sqbind::bind_function(vm, &make4f, "make4f");
  sqbind::bind_function(vm, &cross, "cross");
  sqbind::bind_function(vm, &norm3, "norm3");
  sqbind::bind_function(vm, &norm3a, "norm3a");
  sqbind::bind_function(vm, &dot3, "dot3");
  sqbind::bind_function(vm, &len3, "len3");
  sqbind::bind_function(vm, &len3Sq, "len3Sq");
  sqbind::bind_function(vm, &getx, "getx");
  sqbind::bind_function(vm, &gety, "gety");
  sqbind::bind_function(vm, &getz, "getz");
}
