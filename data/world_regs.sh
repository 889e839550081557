// Registers, sampler stages and vertex inputs every world shader shares.
// The host sets them by the numbers in renderer/world_regs.h; a test keeps
// the two files in step. Include with: #include "world_regs.sh"

// ---- vertex constants -------------------------------------------------------
#ifdef VSH
// c0-c3 hold the rows of the frame's view-projection matrix M (clip = p * M);
// with the default column-major packing that is mul(vs_glob_tm, p).
float4x4 vs_glob_tm : register(c0);
float4 vs_camera_pos : register(c4);     // xyz: camera position
float4 vs_fog : register(c5);            // x: 1 with fog, 0 without
float4 vs_depth_row : register(c6);      // dot(float4(p, 1), vs_depth_row) = view depth / 512
float4 vs_shadow_tiles : register(c15);  // xy: one tile in clip units, zw: origin of tile (0, 0)
float4 vs_pass_map : register(c16);      // per pass: land scales, or the screen-to-texture mapping
float4 vs_pass_map2 : register(c17);     // per pass: second mapping (regions, MLAA steps)
float4 vs_frustum_right : register(c17); // deferred: right * 512 / P00
float4 vs_frustum_up : register(c18);    // deferred: up * 512 / P11
float4 vs_frustum_forward : register(c19);  // deferred: forward * 512
float4 vs_sun : register(c30);           // xyz: sun direction, w: sun-disc cosine
float4 vs_sky[12] : register(c31);       // the twelve sky entries, c31-c42

float4 world_to_clip(float3 p) { return mul(vs_glob_tm, float4(p, 1)); }
// A world position from a full-screen pass's clip xy and a stored depth fraction.
float3 frustum_point(float2 clipXY, float depth)
{
    return vs_camera_pos.xyz + depth * (clipXY.x * vs_frustum_right.xyz + clipXY.y * vs_frustum_up.xyz +
                                        vs_frustum_forward.xyz);
}
#endif

// ---- pixel constants --------------------------------------------------------
#ifdef PSH
float4 ps_sun : register(c0);          // land, sky, light and final passes: sun direction and disc cosine
float4 ps_pass : register(c0);         // texture passes: their own parameter (texel size, weight, step)
float4 ps_sky[12] : register(c1);      // c1-c12, the twelve sky entries
float4 ps_frame_color : register(c1);  // post-process passes: the frame tint
float4 ps_water_weight : register(c12);  // high-quality water: x = weight of the second flow pair
float4 ps_water_screen : register(c13);  // high-quality water: clip xy / w to screen texture
float4 ps_camera_pos : register(c16);  // shadow and final passes
float4 ps_fog : register(c17);         // final pass: x = 1 with fog
#endif

// Sky entries (index into vs_sky / ps_sky).
#define SKY_SUN_COLOR 0
#define SKY_SCATTER_COLOR 1
#define SKY_EXTINCTION 2
#define SKY_AMBIENT_GLOW 3
#define SKY_SUN_INTENSITY 4
#define SKY_FOG_FALLOFF 5
#define SKY_AMBIENT_INTENSITY 6
#define SKY_TINT_WEIGHTS 7
#define SKY_GRADIENT_EXPONENT 8
#define SKY_GLOW_EXPONENT 9
#define SKY_HORIZON_COLOR 10
#define SKY_ZENITH_COLOR 11

// ---- sampler stages ---------------------------------------------------------
// Stages 0-4 wrap; 8-11 clamp with point filtering. The texture passes use
// s0 and s1 as their first and second input.
sampler2D samp_aper : register(s0);    // aperture (high quality); input 0 of texture passes
sampler2D samp_norm : register(s1);    // land normals; heights after high-quality water; input 1
sampler2D samp_colr : register(s2);    // ground colours
sampler2D samp_topc : register(s3);    // top-layer colours
sampler2D samp_detail : register(s4);  // detail texture (land), foam (high-quality water)
sampler2D samp_gbuf0 : register(s8);   // G-buffer 0: rgb packed depth fraction, a water opacity (0: land)
sampler2D samp_gbuf1 : register(s9);   // G-buffer 1: rgb normal * 0.5 + 0.5, a foam or gloss
sampler2D samp_gbuf2 : register(s10);  // G-buffer 2: albedo (water leaves it)
sampler2D samp_light : register(s11);  // shadow image (light pass); light buffer: rgb light / 4, a sun seen (final)

// The depth fraction in 24 bits of G-buffer 0 (the clear colour 0x00FFFFFF reads as far).
float3 pack_depth(float d)
{
    float3 v = frac(min(saturate(d), 0.999999) * float3(1, 255, 65025));
    return v - v.yzz * float3(1.0 / 255, 1.0 / 255, 0);
}
float unpack_depth(float3 v) { return dot(v, float3(1, 1.0 / 255, 1.0 / 65025)); }

// ---- vertex inputs ----------------------------------------------------------
// Inputs meet the vertex layouts by semantic (usage and index), as D3D9 does.
struct LandVertex {           // land and horizon: SHORT2 xz, FLOAT1 height; stride 8
    float2 xz : POSITION0;
    float height : POSITION1;
};
struct PatchVertex {          // instanced land: stream 0 corner, stream 1 per patch
    float2 uv : POSITION0;
    float2 cell : POSITION1;
    float4 heights : POSITION2;
};
struct ColorPointVertex {     // colour uploads: SHORT2 xz, D3DCOLOR
    float2 xz : POSITION0;
    float4 color : COLOR0;
};
struct FloatPointVertex {     // height uploads: SHORT2 xz, FLOAT1 value
    float2 xz : POSITION0;
    float value : TEXCOORD0;
};
struct WaterVertex {          // water: high quality adds the flow pairs in TEXCOORD0
    float2 xz : POSITION0;
    float surface : POSITION1;
#ifdef WATER_FLOW
    float4 flow : TEXCOORD0;
#endif
    float foam : TEXCOORD1;
};
struct SkyVertex {            // sky quad corners in world space
    float3 pos : POSITION0;
};
struct MapWaterVertex {       // world map water: SHORT2 xz 0..256, FLOAT2 depth and foam
    float2 xz : POSITION0;
    float2 depthFoam : TEXCOORD0;
};
struct ScreenVertex {         // full-screen quad: xyz in clip space
    float3 pos : POSITION0;
};
// Shadow balls: POSITION0 corner, POSITION1 tile, TEXCOORD0..NUMVEC-1 balls.
