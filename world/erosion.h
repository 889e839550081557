#pragma once
#include "foundation/dynArray.h"
#include "foundation/utils.h"

namespace HeightmapData {

// One colour reaction of deposited material, mass-action style: the colour
// (channels / 255) changes by rate per unit of time, times the reaction speed,
// the product of the four channels each raised to its order.
struct ErosionReaction {
  vec4f rate;     // (to - from) * factor
  int orders[4];  // from, rounded per channel; 0 or below contributes a factor of 1

  ErosionReaction() = default;
  ErosionReaction(vec4f from, vec4f to, float factor);
};

struct ErosionParams {
  float Kq;            // sediment capacity factor
  float Kw;            // evaporation: water *= 1 - Kw after every step
  float Kr;            // erosion rate: fraction of the spare capacity taken per step
  float Kd;            // deposition rate: fraction of the excess sediment dropped per step
  float Ki;            // inertia: weight of the previous direction against the slope
  float minSlope;      // lower bound of the height drop used in the capacity
  float g;             // gravity in the speed update
  float depositBlend;  // how fast a deposit's colour moves toward the sediment's colour
  float reactionTime;  // time over which the reactions run at each deposit; 0 or below: none
  DynArray<ErosionReaction> reactions;

  ErosionParams();
  ~ErosionParams();
};

// Rolls count droplets down hmap one after another, each from a random cell:
// they erode where fast and carry spare capacity, deposit where overloaded
// or climbing, and carry the eroded ground's colour to their deposits.
// Changes hmap and the colour, top colour and surface type of surface. Draws
// two random numbers per droplet plus one per random direction. A count of
// 2^31 or more (a negative script count) throws WorldGenError before any work.
void genDropletErosion(unsigned count, ErosionParams& params);

}  // namespace HeightmapData
