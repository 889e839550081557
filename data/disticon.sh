// Distance-field icons, laid out as the text of distfont.sh with three more
// colours, each of which does nothing when its alpha is 0: colour3 tints the
// fill towards the icon's inside, colour4 draws a thin rim on the fill's
// edge and colour5 is added over the whole icon (a highlight).

float4 pixel_to_clip : register(c16);  // xy scale, zw offset
sampler2D atlas : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
    float4 params : COLOR1;
    float2 uv : TEXCOORD0;
    float4 color2 : TEXCOORD1;
    float4 color3 : TEXCOORD2;
    float4 color4 : TEXCOORD3;
    float4 color5 : TEXCOORD4;
};

#ifdef VSH
VsOut vsh(float2 pos : POSITION, float4 color : COLOR0, float4 params : COLOR1, float2 uv : TEXCOORD0,
          float4 color2 : TEXCOORD1, float4 color3 : TEXCOORD2, float4 color4 : TEXCOORD3, float4 color5 : TEXCOORD4)
{
    VsOut o;
    o.pos = float4(pos * pixel_to_clip.xy + pixel_to_clip.zw, 0.0, 1.0);
    o.color = color;
    o.params = params;
    o.uv = uv;
    o.color2 = color2;
    o.color3 = color3;
    o.color4 = color4;
    o.color5 = color5;
    return o;
}
#endif

#ifdef PSH
float coverage(float d, float edge, float width) { return saturate((d - edge) / width + 0.5); }

float4 psh(float4 color : COLOR0, float4 params : COLOR1, float2 uv : TEXCOORD0, float4 color2 : TEXCOORD1,
           float4 color3 : TEXCOORD2, float4 color4 : TEXCOORD3, float4 color5 : TEXCOORD4) : SV_Target0
{
    float d = tex2D(atlas, uv).r;
    float width = max(fwidth(d), 0.004);
    float2 offset = (1.0 - 2.0 * params.rg) / 64.0;
    float d2 = tex2D(atlas, uv - offset).r;
    float inner = saturate((d - params.a) * 8.0);
    float3 fill = lerp(color.rgb, color3.rgb, color3.a * inner);
    fill = lerp(fill, color4.rgb, color4.a * saturate(1.0 - abs(d - params.a) / width));
    float a1 = color.a * coverage(d, params.a, width);
    float a2 = color2.a * coverage(d2, params.b, width) * (1.0 - a1);
    float3 rgb = fill * a1 + color2.rgb * a2 + color5.rgb * color5.a * (a1 + a2);
    return float4(saturate(rgb), a1 + a2);
}
#endif
