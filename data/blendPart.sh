// Blend particles (smoke, dust): they cover what lies behind them by their alpha.
#include "fx_particle.sh"

#ifdef PSH
FxOut psh(ParticleOut i)
{
    float4 c = tex2D(fx_atlas, i.uv) * i.color;
    return fx_output(float4(c.rgb * c.a, c.a));
}
#endif
