// Shading shared by the world's land, water and composition passes: ground
// colour, the sun and sky light from the sky entries, and distance fog.
#include "world_regs.sh"

#ifdef PSH
// Ground colour with its top layer laid over by the layer's alpha, broken up
// by the detail texture (s4) at world position xz.
float3 land_albedo(float2 uv256, float2 xz)
{
    float4 ground = tex2D(samp_colr, uv256);
    float4 top = tex2D(samp_topc, uv256);
    float detail = tex2D(samp_detail, xz * 0.125).r;
    return lerp(ground.rgb, top.rgb, top.a) * (0.8 + 0.4 * detail);
}

float3 sun_light() { return ps_sky[SKY_SUN_COLOR].rgb * ps_sky[SKY_SUN_INTENSITY].x; }

float3 ambient_light()
{
    return ps_sky[SKY_ZENITH_COLOR].rgb * (ps_sky[SKY_AMBIENT_INTENSITY].x * 0.6) + ps_sky[SKY_AMBIENT_GLOW].rgb;
}

// The colour the sky has at the horizon: distant land fades into it.
float3 fog_color() { return ps_sky[SKY_HORIZON_COLOR].rgb * ps_sky[SKY_AMBIENT_INTENSITY].x; }

// How much of a surface dist units away the haze hides; on is 1 with fog.
float fog_amount(float dist, float on) { return on * (1 - exp(-dist * ps_sky[SKY_FOG_FALLOFF].x * (1.0 / 96))); }

// Water lit by the sun and sky: the body colour, the sky's reflection by the
// view angle, the sun's glint where the sun is seen, and the foam.
float3 shade_water(float3 body, float3 n, float3 toPoint, float foam, float3 light, float sunSeen)
{
    float3 v = normalize(toPoint);
    float facing = saturate(dot(-v, n));
    float f2 = (1 - facing) * (1 - facing);
    float fresnel = 0.04 + 0.96 * f2 * f2;
    float3 color = lerp(body, fog_color(), fresnel);
    float glint = pow(saturate(dot(reflect(v, n), ps_sun.xyz)), 96);
    color += sun_light() * (glint * sunSeen);
    return lerp(color, light * 0.9, foam);
}

// The unpacked normal of a normal or G-buffer texel.
float3 unpack_normal(float4 texel) { return normalize(texel.rgb * 2 - 1); }
#endif
