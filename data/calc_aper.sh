// The land-shadow term: how open the sky is above each cell. In each of a
// number of directions the highest elevation of the land around is found;
// a = the mean unoccluded part of the sky (1 on flat land), rgb = the mean
// open direction * 0.5 + 0.5. QUALITY 0, 1, 2 take 4, 8 or 16 directions.
#include "land_pass.sh"

#if QUALITY == 0
#define DIRECTIONS 4
#elif QUALITY == 1
#define DIRECTIONS 8
#else
#define DIRECTIONS 16
#endif
#define STEPS 4

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float2 t = texel();
    float h = height_at(i.uv);
    float open = 0;
    float3 bent = float3(0, 0, 0);
    for (int d = 0; d < DIRECTIONS; d++) {
        float angle = d * (6.2831853 / DIRECTIONS);
        float2 dir = float2(cos(angle), sin(angle));
        float slope = 0;
        float dist = 1;
        for (int s = 0; s < STEPS; s++) {
            slope = max(slope, (height_at(i.uv + dir * t * dist) - h) / dist);
            dist *= 2;
        }
        float sinElevation = slope * rsqrt(slope * slope + 1);
        open += 1 - sinElevation;
        bent += normalize(float3(dir.x * (1 - sinElevation), 1 + sinElevation, dir.y * (1 - sinElevation)));
    }
    return float4(normalize(bent) * 0.5 + 0.5, open / DIRECTIONS);
}
#endif
