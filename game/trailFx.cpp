#include "game/trailFx.h"

#include "renderer/dynVBWriter.h"

Trail trails[MAX_TRAILS];
// Not zero: a plug-in that starts a trail before the pool is built gets -1.
int trail_free_head = -1;

const VsdElement trail_vertex_layout[] = {
    {0, 0, 3, 0, 0},   // FLOAT3 POSITION0
    {12, 0, 5, 2, 0},  // D3DCOLOR COLOR0
    {16, 0, 2, 3, 0},  // FLOAT2 TEXCOORD0
    {0, 0xFF, 0, 0, 0},
};

static Trail* live_trail(int trail) {
  if ((unsigned)trail >= (unsigned)MAX_TRAILS) return nullptr;
  Trail& tr = trails[trail];
  return tr.isAlive() ? &tr : nullptr;
}

// The last trail on the free list, meaningful while the list is not empty.
static int trail_free_tail = -1;

static void clear_trail(Trail& tr) {
  tr.count = 0;
  tr.head = 0;
  tr.stopped = false;
}

// A killed trail is handed out again first.
static void push_free_front(int index) {
  Trail& tr = trails[index];
  clear_trail(tr);
  tr.nextFree = trail_free_head;
  if (trail_free_head < 0) trail_free_tail = index;
  trail_free_head = index;
}

// A faded trail is handed out again last: whoever stopped it may still hold
// its handle, which must not steer the next trail for as long as can be.
static void push_free_back(int index) {
  Trail& tr = trails[index];
  clear_trail(tr);
  tr.nextFree = -1;
  if (trail_free_head < 0)
    trail_free_head = index;
  else
    trails[trail_free_tail].nextFree = index;
  trail_free_tail = index;
}

static void append_point(Trail& tr, vec4f pos, vec4f velocity, vec4f side) {
  const int h = tr.head;
  tr.head = h - 1 < 0 ? TRAIL_POINTS - 1 : h - 1;
  TrailPoint& p = tr.points[tr.head];
  if (tr.count == 0) {
    tr.count = 1;
    p.pos = p.prevPos = pos;
  } else {
    tr.count = min(tr.count + 1, TRAIL_POINTS);
    // Moved by whole map widths so the ribbon does not span the map when its
    // object crosses the edge.
    const vec4f prev = tr.points[h].prevPos;
    const float dx = pos.x - prev.x, dz = pos.z - prev.z;
    p.prevPos = prev;
    p.pos = pos;
    p.pos.x = pos.x + (wrap_map_delta(dx) - dx);
    p.pos.z = pos.z + (wrap_map_delta(dz) - dz);
  }
  p.side = side;
  p.velocity = velocity;
  p.colour = tr.colour;
}

int add_trail_fx(vec4f pos, vec4f velocity, vec4f side, float width, D3dColor colour) {
  const int index = trail_free_head;
  if (index < 0) return -1;
  Trail& tr = trails[index];
  ASSERT_AT(615, !tr.isAlive());
  trail_free_head = tr.nextFree;
  tr.width = width;
  tr.colour = colour;
  tr.stopped = false;
  append_point(tr, pos, velocity, side);
  return index;
}

void add_trail_point(int trail, vec4f pos, vec4f velocity, vec4f side) {
  // A trail that is not alive sits on the free list; appending to it would
  // corrupt the list.
  if (Trail* tr = live_trail(trail)) append_point(*tr, pos, velocity, side);
}

void set_trail_color(int trail, D3dColor colour) {
  if (Trail* tr = live_trail(trail)) tr->colour = colour;
}

void stop_trail_fx(int trail) {
  if (Trail* tr = live_trail(trail)) tr->stopped = true;
}

void kill_trail_fx(int trail) {
  if (live_trail(trail)) push_free_front(trail);
}

void reset_trails() {
  for (int i = 0; i < MAX_TRAILS; i++) {
    clear_trail(trails[i]);
    trails[i].nextFree = i + 1 < MAX_TRAILS ? i + 1 : -1;
  }
  trail_free_head = 0;
  trail_free_tail = MAX_TRAILS - 1;
}

void update_trails(float dt) {
  for (int i = 0; i < MAX_TRAILS; i++) {
    Trail& tr = trails[i];
    if (tr.count == 0) continue;
    if (tr.stopped && --tr.count == 0) {
      // Faded out: the slot is free again, so trails that end by stopping do
      // not drain the pool.
      push_free_back(i);
      continue;
    }
    // Keeps a long-lived trail inside the map's range, all points alike.
    const vec4f headPos = tr.points[tr.head].pos;
    vec4f s = v_zero();
    const vec4f wrapped = v_wrap_to_map(headPos);
    s.x = wrapped.x - headPos.x;
    s.z = wrapped.z - headPos.z;
    for (int k = 0; k < tr.count; k++) {
      TrailPoint& p = tr.points[(tr.head + k) & (TRAIL_POINTS - 1)];
      const vec4f shifted = p.pos + s;
      p.prevPos = shifted;
      p.pos = shifted + p.velocity * dt;
    }
  }
}

// Stored field by field: the position as one 16-byte store whose fourth lane
// the colour then overwrites, so nothing is assembled on the stack first.
static unsigned char* put_vertex(unsigned char* out, vec4f p, D3dColor c, float u, float v) {
  _mm_storeu_ps((float*)out, p.m);
  memcpy(out + 12, &c.u, 4);
  memcpy(out + 16, &u, 4);
  memcpy(out + 20, &v, 4);
  return out + sizeof(TrailVertex);
}

static void draw_trail(const Trail& tr, const Matrix44& viewItm, float f) {
  DynVBWriter& w = common_vb_writer;
  const int bytes = tr.count * TRAIL_POINT_BYTES;
  if (w.size - (int)(w.cur - w.startPtr) < bytes) w.flush(false);
  unsigned char* out = w.cur;

  const TrailPoint& hp = tr.points[tr.head];
  const vec4f m0 = v_lerp(hp.prevPos, hp.pos, f);
  const vec4f m = nearest_map_image(m0, viewItm.row[3]);
  vec4f l = v_zero();
  l.x = m.x - m0.x;
  l.z = m.z - m0.z;

  const vec4f r = vec4f(viewItm.row[0]) * tr.width;
  const vec4f up = vec4f(viewItm.row[1]) * tr.width;
  const D3dColor hc = hp.colour;
  out = put_vertex(out, m - r + up, hc, 0.0f, 0.25f);
  out = put_vertex(out, m - r - up, hc, 0.0f, 0.5f);
  out = put_vertex(out, m + r + up, hc, 0.125f, 0.25f);
  out = put_vertex(out, m - r - up, hc, 0.0f, 0.5f);
  out = put_vertex(out, m + r - up, hc, 0.125f, 0.5f);
  out = put_vertex(out, m + r + up, hc, 0.125f, 0.25f);

  vec4f a = m + hp.side, b = m - hp.side;
  D3dColor c = hc;
  float u = f * 0.0625f;
  for (int k = 1; k < tr.count; k++) {
    const TrailPoint& pt = tr.points[(tr.head + k) & (TRAIL_POINTS - 1)];
    const vec4f p = v_lerp(pt.prevPos, pt.pos, f) + l;
    const vec4f a1 = p + pt.side, b1 = p - pt.side;
    const D3dColor c1 = pt.colour;
    const float u1 = u + 0.0625f;
    out = put_vertex(out, a, c, u, 0.0f);
    out = put_vertex(out, b, c, u, 0.25f);
    out = put_vertex(out, a1, c1, u1, 0.0f);
    out = put_vertex(out, b, c, u, 0.25f);
    out = put_vertex(out, b1, c1, u1, 0.25f);
    out = put_vertex(out, a1, c1, u1, 0.0f);
    a = a1;
    b = b1;
    c = c1;
    u = u1;
  }
  w.cur = out;
  w.count += 2 * tr.count;
}

void draw_trails(const Matrix44& viewItm, float f) {
  for (int i = 0; i < MAX_TRAILS; i++)
    if (trails[i].count > 0) draw_trail(trails[i], viewItm, f);
}
