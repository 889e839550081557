// The local player and the other game-object classes of the demo plug-in.
#if 0
import common
#endif
#include "../common.ls"

#include <utility>

// The ground height at (x, z), bilinear between cell heights, wrapping.
static float land_height(float x, float z) {
  const int i = floor_to_int(x), j = floor_to_int(z);
  const float fx = x - float(i), fz = z - float(j);
  const float a = HeightmapData::hmap[hmap_index(i, j)], b = HeightmapData::hmap[hmap_index(i + 1, j)];
  const float c = HeightmapData::hmap[hmap_index(i, j + 1)], d = HeightmapData::hmap[hmap_index(i + 1, j + 1)];
  const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fz;
}

static float wrap_coordinate(float v) {
  v -= 256.0f * f_floor(v * (1.0f / 256.0f));
  return v < 256.0f ? v : 0.0f;
}

// Walks on the land: it goes where the controls push it, its feet on the
// ground, its eye above them.
class LocalPlayer final : public Player {
 public:
  static constexpr float EYE_HEIGHT = 1.7f;
  vec4f feet = vec4f(128.0f, 0.0f, 128.0f, 0.0f);

  const char* getClassName() override { return "LocalPlayer " GAMEOBJ_BUILD; }
  void onBeforeWorldGen() override {}
  void applyControls(float dt, float speed, const vec4f* move, const Matrix44* camera, int dash) override {
    standAt(feet.x + move->x, feet.z + move->z);
  }
  vec4f* getCameraPos(vec4f* out) override {
    *out = feet + v_up(EYE_HEIGHT);
    return out;
  }
  void setCameraPos(vec4f position) override { standAt(position.x, position.z); }
  void onAfterWorldGen() override { standAt(feet.x, feet.z); }

 private:
  void standAt(float x, float z) {
    x = wrap_coordinate(x);
    z = wrap_coordinate(z);
    feet = vec4f(x, land_height(x, z), z, 0.0f);
  }
};

// The class that no listed object may have: entry 0 of the class tables.
class UnlistedObject final : public GameObj {
 public:
  const char* getClassName() override { return "UnlistedObject " GAMEOBJ_BUILD; }
};

// Classes this plug-in does not use yet, one distinct class table each, so
// every build hands over the same number of tables in the same order.
template <int N>
class SpareObject final : public GameObj {
 public:
  const char* getClassName() override { return "SpareObject " GAMEOBJ_BUILD; }
};

// The address a live object of the class carries as its first word.
template <class T>
static void* class_table_of() {
  T object;
  void* table;
  memcpy(&table, static_cast<void*>(&object), sizeof(table));
  return table;
}

template <int... N>
static void fill_spare_tables(void** tables, std::integer_sequence<int, N...>) {
  ((tables[2 + N] = class_table_of<SpareObject<N>>()), ...);
}

static void** gameobj_class_tables() {
  static void* tables[GAMEOBJ_CLASS_COUNT];
  if (!tables[0]) {
    tables[0] = class_table_of<UnlistedObject>();
    tables[1] = class_table_of<LocalPlayer>();
    fill_spare_tables(tables, std::make_integer_sequence<int, GAMEOBJ_CLASS_COUNT - 2>());
  }
  return tables;
}

// ---- Lists ---------------------------------------------------------------------

template <class T>
static void unlist(DynArray<T*>& list, BaseObject* object) {
  for (int i = list.count - 1; i >= 0; i--)
    if (static_cast<BaseObject*>(list[i]) == object) list.remove(i, 1);
}

// Deletes the destroyed objects, each taken out of every list as it goes.
static void flush_deleted_gameobjs() {
  for (BaseObject* object : deleted_gameobjs) {
    unlist(GameObj_list, object);
    unlist(Player_list, object);
    if (object == local_player) local_player = nullptr;
    delete object;
  }
  deleted_gameobjs.clear();
}

static void destroy_all_gameobjs(bool keepPlayer) {
  for (GameObj* object : GameObj_list)
    if (!keepPlayer || object != local_player) object->destroy();
  flush_deleted_gameobjs();
}

static void init_gameobj() {
  LocalPlayer* player = new LocalPlayer();
  GameObj_list.push(player);
  Player_list.push(player);
  local_player = player;
}

static void update_gameobj(float dt) { flush_deleted_gameobjs(); }
static void remove_all_gameobj() { destroy_all_gameobjs(true); }
static void close_gameobj() { destroy_all_gameobjs(false); }
static float get_land_height(float x, float z) { return land_height(x, z); }
