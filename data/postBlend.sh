// Composites the effect targets over the scene (blended ONE, INVSRCALPHA).
#include "world_regs.sh"

struct PostOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
PostOut vsh(ScreenVertex v)
{
    PostOut o;
    o.pos = float4(v.pos, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    return o;
}
#endif

#ifdef PSH
sampler2D fx_sum : register(s0);      // FP16 sum, or the quarter-scale 8-bit sum
sampler2D fx_precise : register(s1);  // the full-scale 8-bit sum (two targets only)

float4 psh(PostOut i) : SV_Target0
{
#ifdef SINGLE_RT
    float4 c = tex2D(fx_sum, i.uv);
#else
    float4 fine = tex2D(fx_precise, i.uv);
    // Where the full-scale sum saturated, the quarter-scale one holds the value.
    float4 c = lerp(fine, tex2D(fx_sum, i.uv) * 4, step(254.5 / 255, fine));
#endif
    // Coverage beyond 1 keeps the hue of what covers.
    c.rgb /= max(c.a, 1);
    c.a = saturate(c.a);
    return c;
}
#endif
