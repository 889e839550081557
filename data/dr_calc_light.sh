// The light buffer of the deferred pass, where the G-buffer was written:
// rgb the diffuse light of the sun (through the land's aperture on s0 and
// the object shadow image on s11) and the sky, a quarter of its value for
// headroom; a how much of the sun reaches the point.
#include "deferred_screen.sh"

#ifdef PSH
float4 psh(ScreenOut i) : SV_Target0
{
    float depth = unpack_depth(tex2D(samp_gbuf0, i.uv).rgb);
    float3 world = i.cam + depth * i.ray;
    float3 n = unpack_normal(tex2D(samp_gbuf1, i.uv));
    float3 sun = ps_sun.xyz;

    // The aperture: the open direction and the open part of the sky above the cell.
    float4 aper = tex2D(samp_aper, world.xz * (1.0 / 256) + (1.0 / 512));
    float3 open = unpack_normal(aper);
    float sunSeen = saturate(0.5 + (dot(open, sun) - (1 - aper.a)) * 4);
    float shadow = tex2D(samp_light, i.uv).r * sunSeen;

    float3 diffuse = sun_light() * saturate(dot(n, sun)) * shadow + ambient_light() * aper.a;
    return float4(diffuse * 0.25, shadow);
}
#endif
