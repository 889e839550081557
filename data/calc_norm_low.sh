// Land normals for low quality, by one-sided differences: rgb = normal * 0.5
// + 0.5, a = a steepness shade standing in for the aperture.
#include "land_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float2 t = texel();
    float h = height_at(i.uv);
    float dx = height_at(i.uv + float2(t.x, 0)) - h;
    float dz = height_at(i.uv + float2(0, t.y)) - h;
    float3 n = normalize(float3(-dx, 1, -dz));
    return float4(n * 0.5 + 0.5, saturate(n.y));
}
#endif
