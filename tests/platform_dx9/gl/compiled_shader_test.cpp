// Programs from our HLSL compiler run on the GL executor with D3D9's linkage:
// constants by register, inputs by semantic, varyings by semantic, samplers by sN.
#include "platform/d3dcompiler/d3dcompiler.h"
#include "tests/platform_dx9/gl/gl_device.h"

namespace {

// Compiles one HLSL source twice, once per stage with VSH or PSH defined, and draws a single
// triangle to show that the two bytecodes meet the device's state in the right places. Constants
// go to the registers the source names, the texture goes to sampler 1, and the vertex elements are
// matched to VsIn by semantic. One pixel read back from the target then depends on these links
// together.
const char* SOURCE = R"(
float4 offset : register(c4);
float4 tint : register(c2);
sampler2D tex : register(s1);

struct VsIn { float2 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD3; };
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD1; float4 color : COLOR0; };

#ifdef VSH
VsOut vsh(VsIn i)
{
    VsOut o;
    o.pos = float4(i.pos + offset.xy, 0, 1);
    o.uv = i.uv;
    o.color = i.color;
    return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : SV_Target0
{
    return tex2D(tex, i.uv) * i.color * tint;
}
#endif
)";

class CompiledShader : public GlDevice {
 protected:
  // Returns a pointer into storage, so the caller must keep that vector alive and unchanged while
  // the bytecode is in use. The blob is copied first because it is released here. If no code comes
  // back, the result is null after a failed expectation that prints the compiler's message.
  const DWORD* compile(const char* entry, const char* profile, const char* define, std::vector<BYTE>& storage) {
    D3D_SHADER_MACRO macros[] = {{define, "1"}, {nullptr, nullptr}};
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = D3DCompile(SOURCE, strlen(SOURCE), "test.sh", macros, nullptr, entry, profile,
                            D3DCOMPILE_WARNINGS_ARE_ERRORS, 0, &code, &errors);
    EXPECT_EQ(hr, S_OK) << (errors ? (const char*)errors->GetBufferPointer() : "");
    if (errors) errors->Release();
    if (!code) return nullptr;
    const BYTE* p = (const BYTE*)code->GetBufferPointer();
    storage.assign(p, p + code->GetBufferSize());
    code->Release();
    return (const DWORD*)storage.data();
  }
};

TEST_F(CompiledShader, DrawsWithD3D9Linkage) {
  std::vector<BYTE> vsCode, psCode;
  IDirect3DVertexShader9* v = nullptr;
  IDirect3DPixelShader9* p = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(compile("vsh", "vs_3_0", "VSH", vsCode), &v), D3D_OK);
  ASSERT_EQ(dev->CreatePixelShader(compile("psh", "ps_3_0", "PSH", psCode), &p), D3D_OK);
  keep(v);
  keep(p);
  IDirect3DTexture9* t = texture(2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  const uint32_t texels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  fill(t, texels, sizeof(texels));
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // The members run uv, color, pos, while VsIn runs pos, color, uv, so linking by position instead
  // of semantic would feed the wrong data.
  struct Vertex {
    float uv[2];
    uint32_t color;
    float pos[2];
  };
  Vertex tri[3] = {
      {{0.5f, 0.5f}, 0xFF00FF00u, {-2, 2}}, {{0.5f, 0.5f}, 0xFF00FF00u, {4, 2}}, {{0.5f, 0.5f}, 0xFF00FF00u, {-2, -4}}};
  dev->SetStreamSource(0, vbuffer(tri, sizeof(tri)), 0, sizeof(Vertex));
  dev->SetVertexDeclaration(decl({{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 3},
                                  {0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                  {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  D3DDECL_END()}));
  dev->SetVertexShader(v);
  dev->SetPixelShader(p);
  dev->SetTexture(1, t);
  vsConst(4, 1, -1, 0, 0);  // moves the oversized triangle over the whole target
  // Green is halved: 255 * 0.5 is 127.5, hence 128 with a tolerance of 1 below.
  psConst(2, 1, 0.5f, 1, 1);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  uint32_t c = at<uint32_t>(px, 8, 4, 4);
  EXPECT_EQ(c & 0xFFFF00FF, 0xFF000000u);
  EXPECT_NEAR((int)((c >> 8) & 255), 128, 1);
}

}  // namespace
