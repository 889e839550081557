// The sky behind everything: a quad ten units ahead of the camera, coloured
// per pixel from the view ray, the sun and the twelve sky entries.
#include "world_regs.sh"

struct SkyOut {
    float4 pos : SV_Position;
    float3 ray : TEXCOORD0;  // camera to corner, world space
};

#ifdef VSH
SkyOut vsh(SkyVertex v)
{
    SkyOut o;
    o.pos = world_to_clip(v.pos);
    o.ray = v.pos - vs_camera_pos.xyz;
    return o;
}
#endif

#ifdef PSH
float4 psh(SkyOut i) : SV_Target0
{
    float3 ray = normalize(i.ray);
    float3 sun = ps_sun.xyz;
    float cosSun = dot(ray, sun);

    // Blue overhead, fading into the horizon colour; below the horizon the
    // horizon colour holds, so distant water and haze meet it.
    float up = saturate(ray.y);
    float toHorizon = pow(1 - up, max(ps_sky[SKY_GRADIENT_EXPONENT].x, 0.01));
    float3 zenith = ps_sky[SKY_TINT_WEIGHTS].rgb * (1.0 / 16) * ps_sky[SKY_ZENITH_COLOR].rgb;
    float3 sky = lerp(zenith, ps_sky[SKY_HORIZON_COLOR].rgb, toHorizon) * ps_sky[SKY_AMBIENT_INTENSITY].x;

    // Light scattered towards the sun, then the glow and the disc inside the
    // sun-disc cone; the sun sets behind the horizon.
    float towards = saturate(cosSun * 0.5 + 0.5);
    sky += ps_sky[SKY_SCATTER_COLOR].rgb * pow(towards, max(ps_sky[SKY_GLOW_EXPONENT].x, 0.01) * 4);
    float cone = saturate((cosSun - ps_sun.w) / max(1 - ps_sun.w, 0.0001));
    float cone2 = cone * cone;
    float cone4 = cone2 * cone2;
    float cone16 = cone4 * cone4 * cone4 * cone4;
    float disc = cone16 * cone16 * cone16 * cone16 * cone16 * cone16 * cone16 * cone16;  // cone^256
    float aboveHorizon = saturate(ray.y * 20 + 0.5);
    sky += ps_sky[SKY_SUN_COLOR].rgb * ps_sky[SKY_SUN_INTENSITY].x * (cone4 * 0.25 + disc * 4) * aboveHorizon;

    sky += ps_sky[SKY_AMBIENT_GLOW].rgb;
    return float4(saturate(sky), 1);
}
#endif
