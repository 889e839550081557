#include "world/erosionScript.h"

#include "scripting/vec4fClass.h"
#include "world/erosion.h"

using HeightmapData::ErosionParams;
using HeightmapData::ErosionReaction;
using sqbind::SqObject;

// Overrides field with table[key] (read as a float) when the table holds the key.
static void read_param(HSQUIRRELVM vm, const SqObject& table, const char* key, float& field) {
  if (sqbind::hasSlot(vm, table, key)) field = sqbind::getSlot<float>(vm, table, key);
}

// A reaction's colour: an array may be short, its missing values read as 0;
// anything else is a colour as to_color reads it.
static vec4f reaction_color(HSQUIRRELVM vm, const SqObject& value) {
  if (!value.isArray()) return to_color(vm, value);
  const int n = (int)value.getSize(vm);
  alignas(16) float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 4 && k < n; k++) c[k] = sqbind::getElem<float>(vm, value, k);
  return vec4f(c[0], c[1], c[2], c[3]);
}

// reactions = [[from, to, factor], ...]
static void read_reactions(HSQUIRRELVM vm, const SqObject& list, ErosionParams& params) {
  if (!list.isArray()) throw sqbind::SquirrelError(sqbind::TYPE_ERROR);
  const SQInteger n = list.getSize(vm);
  for (SQInteger i = 0; i < n; i++) {
    SqObject r = sqbind::getElem<SqObject>(vm, list, (int)i);
    if (!r.isArray()) throw sqbind::SquirrelError(sqbind::TYPE_ERROR);
    vec4f from = reaction_color(vm, sqbind::getElem<SqObject>(vm, r, 0));
    vec4f to = reaction_color(vm, sqbind::getElem<SqObject>(vm, r, 1));
    float factor = sqbind::getElem<float>(vm, r, 2);
    params.reactions.push(ErosionReaction(from, to, factor));
  }
}

void gen_droplet_erosion(HSQUIRRELVM vm, int count, SqObject table) {
  ErosionParams params;
  if (!table.isNull()) {
    if (sq_type(table.obj) != OT_TABLE) throw sqbind::SquirrelError(sqbind::TYPE_ERROR);
    read_param(vm, table, "Kq", params.Kq);
    read_param(vm, table, "Kr", params.Kr);
    read_param(vm, table, "Kd", params.Kd);
    read_param(vm, table, "Kw", params.Kw);
    read_param(vm, table, "Ki", params.Ki);
    read_param(vm, table, "minSlope", params.minSlope);
    read_param(vm, table, "g", params.g);
    read_param(vm, table, "depositBlend", params.depositBlend);
    read_param(vm, table, "reactionTime", params.reactionTime);
    if (sqbind::hasSlot(vm, table, "reactions"))
      read_reactions(vm, sqbind::getSlot<SqObject>(vm, table, "reactions"), params);
  }
  // A negative count reaches the generator as 2^31 or more, which it refuses.
  HeightmapData::genDropletErosion((unsigned)count, params);
}
