// The world map's ground: the top layer (s1) laid over the ground colour (s0)
// by its alpha. Drawn over the whole 512 x 512 map with the land pass mapping.
#include "land_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float4 ground = tex2D(samp_aper, i.uv);
    float4 top = tex2D(samp_norm, i.uv);
    return float4(lerp(ground.rgb, top.rgb, top.a), 1);
}
#endif
