// Land normals from the heights by central differences over one cell:
// rgb = normal * 0.5 + 0.5, a = 1.
#include "land_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float2 t = texel();
    float dx = height_at(i.uv + float2(t.x, 0)) - height_at(i.uv - float2(t.x, 0));
    float dz = height_at(i.uv + float2(0, t.y)) - height_at(i.uv - float2(0, t.y));
    float3 n = normalize(float3(-dx, 2, -dz));
    return float4(n * 0.5 + 0.5, 1);
}
#endif
