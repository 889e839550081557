/*
 * Exercises the state, lifetime and argument rules of the Direct3D 9 device that the NullDevice
 * fixture provides. The tests make ordinary interface calls, then judge them by return code or by
 * reading the device's own fields, such as its bindings, child count and recorded draws. Failures
 * that calls alone would not provoke are scripted through fail_nth and faults() before the call
 * they should hit. Bad arguments are kept in tables run against one device, so a refused call must
 * leave the state as it was for the entries after it. Bindings keep objects alive, which is why
 * some tests unbind before the last Release.
 */
#include "tests/platform_dx9/null_device.h"

namespace {

struct StateCase {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// Values expected both on a new device and after Reset. Depth testing is off because Direct3D 9
// ties that default to an automatic depth buffer, and expect_defaults also requires that no depth
// surface is bound.
const StateCase default_states[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},         {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},      {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_FILLMODE, D3DFILL_SOLID},      {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},       {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},      {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},     {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},   {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_COLORWRITEENABLE, 0xF},        {D3DRS_LIGHTING, TRUE},
    {D3DRS_SCISSORTESTENABLE, FALSE},     {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
};

// Shared by the creation and Reset tests; w and h are the back buffer size that the default
// viewport must cover. An ASSERT failure in here returns from this helper only, so the calling
// test carries on with its next line.
void expect_defaults(IDirect3DDevice9* dev, UINT w, UINT h) {
  for (const StateCase& c : default_states) {
    DWORD v = 0;
    ASSERT_EQ(dev->GetRenderState(c.state, &v), D3D_OK);
    EXPECT_EQ(v, c.value) << "render state " << c.state;
  }
  // Samples the first, a middle and the last of the 16 pixel samplers, enough to catch a reset
  // loop that stops early.
  for (DWORD s : {0u, 7u, 15u}) {
    DWORD v;
    dev->GetSamplerState(s, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, (DWORD)D3DTADDRESS_WRAP);
    dev->GetSamplerState(s, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, (DWORD)D3DTEXF_POINT);
    dev->GetSamplerState(s, D3DSAMP_MIPFILTER, &v);
    EXPECT_EQ(v, (DWORD)D3DTEXF_NONE);
  }
  D3DVIEWPORT9 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, w);
  EXPECT_EQ(vp.Height, h);
  // Bindings are compared through the device's fields because the Get calls of Direct3D 9 add a
  // reference, which would then have to be released.
  EXPECT_EQ(dev->st.rt[0], dev->backBuffer);
  EXPECT_EQ(dev->st.ds, nullptr);
  EXPECT_EQ(dev->st.decl, nullptr);
  for (const dx9::Stream& s : dev->st.streams) {
    EXPECT_EQ(s.vb, nullptr);
    // A stream frequency of 1 means no instancing, so the neutral value is 1 and clearing the
    // stream to zero bytes would not be enough.
    EXPECT_EQ(s.freq, 1u);
  }
}

TEST_F(NullDevice, StartsInDefaultState) { expect_defaults(dev, 64, 32); }

TEST_F(NullDevice, ResetRestoresDefaultStateAtTheNewSize) {
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  // Sampler 3 is not among those expect_defaults looks at (0, 7 and 15), so the sampler checks
  // after Reset do not depend on this change.
  dev->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  // The first component is non-zero so that the later comparison with 0.0f can tell a cleared
  // register from an untouched one.
  float c[4] = {1, 2, 3, 4};
  dev->SetVertexShaderConstantF(5, c, 1);
  D3DPRESENT_PARAMETERS p = windowed(100, 50);
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  expect_defaults(dev, 100, 50);
  EXPECT_EQ(dev->st.vsConst[5][0], 0.0f);
  EXPECT_EQ(dev->backBuffer->width, 100u);
}

// Two textures are held across Reset, but only the default-pool one may block it. A refused Reset
// also changes the cooperative level to not-reset, and that lasts until a later Reset succeeds.
TEST_F(NullDevice, ResetFailsWhileTheApplicationHoldsADefaultPoolObject) {
  IDirect3DTexture9* rt = texture(16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* managed = texture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  EXPECT_EQ(dev->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Only the render target is given up here. The managed texture stays referenced through the
  // successful Reset, which proves that its pool does not count.
  rt->Release();
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  managed->Release();
}

// The counterpart of the previous test: once the application's references are gone, those left are
// the device's own bindings, and Reset must drop them itself before it looks for survivors.
TEST_F(NullDevice, ResetIsNotBlockedByObjectsOnlyTheDeviceHolds) {
  IDirect3DTexture9* rt = texture(16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetTexture(0, rt);
  IDirect3DSurface9* ds = nullptr;
  dev->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr);
  dev->SetDepthStencilSurface(ds);
  // Released only after binding, so the binding is what keeps the texture and the depth surface
  // alive until Reset.
  rt->Release();
  ds->Release();
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_TRUE(dev->liveDefaultPool.empty());
}

// GetBackBuffer hands out a counted reference, so the implicit back buffer obeys the same rule as
// created default-pool objects: Reset is refused until the caller releases it.
TEST_F(NullDevice, AHeldBackBufferBlocksReset) {
  IDirect3DSurface9* bb = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  EXPECT_EQ(dev->Reset(&p), D3DERR_INVALIDCALL);
  bb->Release();
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
}

TEST_F(NullDevice, ScriptedResetFailureLeavesTheDeviceNotReset) {
  // The 1 means the very next Reset. The script fires once, so the second Reset below goes through
  // without clearing anything.
  dx9::fail_nth(dx9::Op::Reset, 1, D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p = windowed(64, 32);
  EXPECT_EQ(dev->Reset(&p), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // While the device waits for a successful Reset, Present reports the device as lost although
  // TestCooperativeLevel says not-reset. Callers must therefore take the recovery step from the
  // latter.
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
}

TEST_F(NullDevice, CooperativeLevelFollowsTheScript) {
  // Answers are used up one per call. After the two scripted values the third call reports the
  // device's real condition, which is D3D_OK as nothing actually failed.
  dx9::faults().cooperativeLevel = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
}

TEST_F(NullDevice, SettingTarget0ResetsTheViewport) {
  IDirect3DTexture9* rt = texture(20, 10, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  // The rectangle ends at 6 by 6, so it fits both the 64x32 back buffer and the 20x10 texture and
  // can be set again after the switch.
  D3DVIEWPORT9 small{2, 2, 4, 4, 0.0f, 1.0f};
  ASSERT_EQ(dev->SetViewport(&small), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(0, level0(rt)), D3D_OK);
  D3DVIEWPORT9 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, 20u);
  EXPECT_EQ(vp.Height, 10u);
  dev->SetViewport(&small);
  dev->SetRenderTarget(1, level0(rt));
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 4u);  // only target 0 does this
  // Target 0 cannot be unbound, unlike the higher ones. The refusal must come before any change,
  // so the earlier surface is still bound on the next line.
  EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->st.rt[0], level0(rt));
  rt->Release();
}

// Direct3D 9 leaves stream 0 unbound after a user-pointer draw. Code that caches stream bindings
// must forget stream 0 afterwards, or its next buffer draw would have no source.
TEST_F(NullDevice, DrawPrimitiveUpLeavesStream0Unbound) {
  IDirect3DVertexBuffer9* vb = nullptr;
  dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
  dev->SetStreamSource(0, vb, 0, 12);
  dev->SetFVF(D3DFVF_XYZ);
  // Four vertices of three floats, 12 bytes apart. A strip of 2 triangles uses 2 + 2 = 4 vertices,
  // which is the whole array of 48 bytes.
  const float quad[12] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
  EXPECT_EQ(dev->st.streams[0].vb, nullptr);
  EXPECT_EQ(dev->st.streams[0].stride, 0u);
  vb->Release();
}

// References held by the application and by bindings are separate: Release returns 0 for the
// application's share, yet the texture lives on until it is unbound.
TEST_F(NullDevice, ABoundObjectOutlivesItsLastRelease) {
  IDirect3DTexture9* t = texture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  dev->SetTexture(2, t);
  // Taken after binding and before Release, so any drop in the count comes from destruction. It
  // must stay level over the Release and fall by exactly one at the unbind, after which t is
  // dangling.
  int before = dev->children;
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(dev->children, before);
  dev->SetTexture(2, nullptr);
  EXPECT_EQ(dev->children, before - 1);
}

// A level has no count of its own. Creation gives 1 and GetSurfaceLevel makes it 2, so releasing
// the texture leaves 1 and releasing the surface brings the shared count to 0. The surface stays
// usable in between although the texture pointer was released first.
TEST_F(NullDevice, SurfaceReferencesCountOnTheirTexture) {
  IDirect3DTexture9* t = texture(8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  EXPECT_EQ(t->Release(), 1u);
  EXPECT_EQ(s->Release(), 0u);
}

struct InvalidCase {
  const char* name;
  // A plain function pointer, so the lambdas in the tables cannot capture and get everything
  // through the device argument. The expected code is not stored here, which lets a second table
  // reuse this type with a different result.
  HRESULT (*call)(IDirect3DDevice9*);
};

// Entries run in order on one device in its default state. Some rely on that: the draw needs no
// declaration to be set, and the depth clear needs no depth surface. In the create cases the out
// pointer is neither initialised nor read, because no object should come back.
const InvalidCase invalid_calls[] = {
    {"zero-sized texture",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       return d->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
     }},
    {"too many levels",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       // A 4x4 texture has levels of 4, 2 and 1 pixels, so 3 is the most it can have and 4 is one
       // too many.
       return d->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
     }},
    {"managed render target",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       return d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
     }},
    {"DXT render target",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       // The default pool is used here, unlike in the entry above, so the compressed format is the
       // only reason left for the refusal.
       return d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &t, nullptr);
     }},
    {"DXT not a multiple of 4",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       // A width of 6 would end in the middle of a 4x4 block. The height of 4 is fine, so the
       // width alone must be enough to fail.
       return d->CreateTexture(6, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &t, nullptr);
     }},
    {"unknown format",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       return d->CreateTexture(4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &t, nullptr);
     }},
    {"dynamic managed buffer",
     [](IDirect3DDevice9* d) {
       IDirect3DVertexBuffer9* b;
       return d->CreateVertexBuffer(16, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &b, nullptr);
     }},
    {"empty buffer",
     [](IDirect3DDevice9* d) {
       IDirect3DVertexBuffer9* b;
       return d->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &b, nullptr);
     }},
    {"8-bit indices",
     [](IDirect3DDevice9* d) {
       IDirect3DIndexBuffer9* b;
       return d->CreateIndexBuffer(16, 0, D3DFMT_A8, D3DPOOL_MANAGED, &b, nullptr);
     }},
    {"render state 0", [](IDirect3DDevice9* d) { return d->SetRenderState((D3DRENDERSTATETYPE)0, 1); }},
    {"sampler 16", [](IDirect3DDevice9* d) { return d->SetSamplerState(16, D3DSAMP_MINFILTER, 1); }},
    {"texture stage 31", [](IDirect3DDevice9* d) { return d->SetTexture(31, nullptr); }},
    {"render target 4", [](IDirect3DDevice9* d) { return d->SetRenderTarget(4, nullptr); }},
    {"back buffer as depth", [](IDirect3DDevice9* d) { return d->SetDepthStencilSurface(d->backBuffer); }},
    {"viewport past the target",
     [](IDirect3DDevice9* d) {
       // 60 + 10 = 70 lies past the 64-pixel width of the back buffer, although the left edge is
       // inside it.
       D3DVIEWPORT9 v{60, 0, 10, 10, 0, 1};
       return d->SetViewport(&v);
     }},
    {"stream 16", [](IDirect3DDevice9* d) { return d->SetStreamSource(16, nullptr, 0, 0); }},
    {"instance data on stream 0",
     [](IDirect3DDevice9* d) { return d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1); }},
    {"frequency 0", [](IDirect3DDevice9* d) { return d->SetStreamSourceFreq(1, 0); }},
    {"FVF beyond XYZ", [](IDirect3DDevice9* d) { return d->SetFVF(0x142); }},
    {"constant past c255",
     [](IDirect3DDevice9* d) {
       float c[8] = {};
       // Starts on the last valid register and runs one past it: 255 + 2 = 257, with 256
       // available. Checking the start register alone would let this through. The array holds both
       // registers, so the source is long enough.
       return d->SetVertexShaderConstantF(255, c, 2);
     }},
    {"constant past ps c223",
     [](IDirect3DDevice9* d) {
       float c[4] = {};
       // Pixel shaders have 224 float registers, fewer than the 256 for vertex shaders, so 224 is
       // the first index out of range here while it would be valid above.
       return d->SetPixelShaderConstantF(224, c, 1);
     }},
    {"draw without declaration", [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); }},
    {"clear depth without a depth surface",
     [](IDirect3DDevice9* d) { return d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0); }},
    {"clear nothing", [](IDirect3DDevice9* d) { return d->Clear(0, nullptr, 0, 0, 1.0f, 0); }},
    {"EndScene outside a scene", [](IDirect3DDevice9* d) { return d->EndScene(); }},
    {"query issued with BEGIN",
     [](IDirect3DDevice9* d) {
       IDirect3DQuery9* q;
       d->CreateQuery(D3DQUERYTYPE_EVENT, &q);
       // Event queries only take D3DISSUE_END. The result is kept aside so the query can be
       // released before returning, leaving no extra child on the device.
       HRESULT hr = q->Issue(D3DISSUE_BEGIN);
       q->Release();
       return hr;
     }},
    {"back buffer 1",
     [](IDirect3DDevice9* d) {
       IDirect3DSurface9* s;
       // Only index 0 exists on this swap chain, so index 1 is the nearest wrong value.
       return d->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &s);
     }},
    {"declaration with a repeated semantic",
     [](IDirect3DDevice9* d) {
       // The offsets 0 and 12 do not overlap, so the only fault is that both elements claim
       // POSITION with usage index 0.
       D3DVERTEXELEMENT9 e[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                D3DDECL_END()};
       IDirect3DVertexDeclaration9* decl;
       return d->CreateVertexDeclaration(e, &decl);
     }},
    {"declaration with usage index 16",
     [](IDirect3DDevice9* d) {
       // Usage indices run from 0 to 15, which makes 16 the first one refused.
       D3DVERTEXELEMENT9 e[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 16}, D3DDECL_END()};
       IDirect3DVertexDeclaration9* decl;
       return d->CreateVertexDeclaration(e, &decl);
     }},
};

TEST_F(NullDevice, BadArgumentsAreInvalidCalls) {
  for (const InvalidCase& c : invalid_calls) EXPECT_EQ(c.call(dev), D3DERR_INVALIDCALL) << c.name;
}

// Exactly one processing mode must be given: the first call names none and the second names two.
// The third has a valid mode and fails on the adapter, since only adapter 0 exists.
TEST_F(NullDevice, CreateDeviceNeedsOneVertexProcessingMode) {
  IDirect3DDevice9* other = nullptr;
  D3DPRESENT_PARAMETERS p = windowed(8, 8);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &other), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other),
            D3DERR_INVALIDCALL);
}

// The present parameters work in both directions. CreateDevice replaces the zero size and fills in
// the format, and the caller reads the final values from p.
TEST_F(NullDevice, WindowedZeroSizeTakesTheClientAreaAndTheDisplayFormat) {
  IDirect3DDevice9* other = nullptr;
  D3DPRESENT_PARAMETERS p = windowed(0, 0);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other), D3D_OK);
  EXPECT_EQ(p.BackBufferWidth, 640u);
  EXPECT_EQ(p.BackBufferHeight, 480u);
  EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
  other->Release();
}

// Counting starts when fail_nth is called and the failure happens once: a succeeds, b is the
// second create and fails, c succeeds again.
TEST_F(NullDevice, FaultScriptFailsTheNthCreate) {
  dx9::fail_nth(dx9::Op::CreateTexture, 2, D3DERR_OUTOFVIDEOMEMORY);
  IDirect3DTexture9* a = nullptr;
  IDirect3DTexture9* b = nullptr;
  IDirect3DTexture9* c = nullptr;
  EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
  EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr), D3DERR_OUTOFVIDEOMEMORY);
  // A failed create must not leave a pointer behind. That is why only a and c are released below.
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &c, nullptr), D3D_OK);
  a->Release();
  c->Release();
}

// Scripted answers are handed out in order, one per GetData call, and may be errors as well as
// S_FALSE. When the list is empty the issued query reports S_OK, so a polling loop ends.
TEST_F(NullDevice, QueriesAnswerFromTheScriptThenComplete) {
  IDirect3DQuery9* q = nullptr;
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_EVENT, &q), D3D_OK);
  q->Issue(D3DISSUE_END);
  dx9::faults().queryData = {S_FALSE, D3DERR_DEVICELOST};
  EXPECT_EQ(q->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_FALSE);
  EXPECT_EQ(q->GetData(nullptr, 0, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
  EXPECT_EQ(q->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_OK);
  q->Release();
}

// The instance stream is read once per instance, not per vertex, so its size must be checked
// against the instance count in the stream 0 frequency.
TEST_F(NullDevice, InstancedDrawMustFitTheInstanceStream) {
  D3DVERTEXELEMENT9 e[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                           {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
                           D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexBuffer9 *geo = nullptr, *inst = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  dev->CreateVertexDeclaration(e, &decl);
  // 32 bytes hold exactly the 4 corners, at 8 bytes each. The instance buffer below holds 10
  // entries of 16 bytes, 160 in all, and the index buffer holds 6 indices of 2 bytes, enough for 2
  // triangles.
  dev->CreateVertexBuffer(4 * 8, 0, 0, D3DPOOL_MANAGED, &geo, nullptr);
  dev->CreateVertexBuffer(10 * 16, 0, 0, D3DPOOL_MANAGED, &inst, nullptr);
  dev->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
  dev->SetVertexDeclaration(decl);
  dev->SetStreamSource(0, geo, 0, 8);
  dev->SetStreamSource(1, inst, 0, 16);
  dev->SetIndices(ib);
  // On stream 0 the low bits give the number of instances, here 10. On stream 1 they give the
  // step, so the data advances by one entry per instance.
  dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 10);
  dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // Eleven instances would need 11 * 16 = 176 bytes, 16 more than the buffer has. Nothing else
  // changes from the draw that just passed.
  dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 11);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 0, 2), D3DERR_INVALIDCALL);
  decl->Release();
  geo->Release();
  inst->Release();
  ib->Release();
}

TEST_F(NullDevice, CallLogRecordsCallsInOrder) {
  dx9::set_call_log(true);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetTexture(3, nullptr);
  // Turning the log off keeps what was gathered, so it can still be read below, and the depth call
  // that follows must not appear in it.
  dx9::set_call_log(false);
  dev->SetRenderState(D3DRS_ZENABLE, 1);
  // States are logged by number and a null object as the word null: 22 is D3DRS_CULLMODE and 1 is
  // D3DCULL_NONE.
  EXPECT_EQ(dx9::call_log(), (std::vector<std::string>{"SetRenderState(22,1)", "SetTexture(3,null)"}));
}

}  // namespace

namespace {

// Draw arguments whose vertex counts or byte offsets wrap in 32 bits.
struct WrapCase {
  const char* name;
  // Applied to stream 0 before the draw. It belongs to the case because one of the overflows needs
  // a special stride as well as a large count.
  UINT stride;
  HRESULT (*draw)(IDirect3DDevice9*);
};

// 0x55555556 * 3 is 0x100000002, which is 2 in 32 bits. Two vertices of 12 bytes would seem to fit
// the 64-byte buffer, so a bounds check on the wrapped count would pass. The stride case does the
// same to a 64-bit product: 43692 triangles use 131076 vertices, the last being 131075 after the
// start.
const WrapCase wrapping_draws[] = {
    {"list count times three", 12,
     [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556); }},
    {"count above the device maximum", 12,
     [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_POINTLIST, 0, dx9::MAX_PRIMITIVE_COUNT + 1); }},
    {"indexed list count times three", 12,
     [](IDirect3DDevice9* d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 0x55555556); }},
    // (2^32 - 1 + 131075) * 4294836226 is 4 modulo 2^64.
    {"last vertex times stride", 4294836226u,
     [](IDirect3DDevice9* d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFFFu, 43692); }},
    {"user-pointer count times three", 12,
     [](IDirect3DDevice9* d) {
       static const float v[18] = {};
       return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x55555556, v, 12);
     }},
};

TEST_F(NullDevice, DrawCountsThatWrapIn32BitsAreInvalid) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetIndices(ib);
  // Recording shows that a refused draw stopped early: the error code alone would not reveal a
  // draw that was noted first and rejected later.
  dx9::set_draw_recording(true);
  for (const WrapCase& c : wrapping_draws) {
    dev->SetStreamSource(0, vb, 0, c.stride);
    EXPECT_EQ(c.draw(dev), D3DERR_INVALIDCALL) << c.name;
  }
  EXPECT_TRUE(dx9::null_draws().empty());
  dev->SetStreamSource(0, vb, 0, 12);
  // Vertices 1 to 3 end at byte 4 * 12 = 48 of 64.
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3D_OK);  // what fits still draws
  // Unbinding first makes the two Release calls below the ones that really end the buffers.
  dev->SetStreamSource(0, nullptr, 0, 0);
  dev->SetIndices(nullptr);
  vb->Release();
  ib->Release();
}

// Resources larger than the device's memory fail as D3D9 does, whether or
// not the allocator could have given the bytes.
const InvalidCase oversized_resources[] = {
    {"4 GiB vertex buffer",
     [](IDirect3DDevice9* d) {
       IDirect3DVertexBuffer9* b;
       // 16 bytes below 4 GiB: the size still fits in 32 bits, but rounding it up or adding a
       // header in 32 bits could wrap to a tiny amount.
       return d->CreateVertexBuffer(0xFFFFFFF0u, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b,
                                    nullptr);
     }},
    {"4 GiB index buffer",
     [](IDirect3DDevice9* d) {
       IDirect3DIndexBuffer9* b;
       return d->CreateIndexBuffer(0xFFFFFFF0u, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr);
     }},
    {"16384 squared 128-bit texture",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       // 16384 * 16384 * 16 bytes is exactly 2^32, which is 0 in 32 bits. The size has to be
       // computed in 64 bits, or the texture would look free.
       return d->CreateTexture(16384, 16384, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &t, nullptr);
     }},
    {"16384 squared 128-bit render target",
     [](IDirect3DDevice9* d) {
       IDirect3DTexture9* t;
       return d->CreateTexture(16384, 16384, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &t,
                               nullptr);
     }},
    {"16384 squared offscreen surface",
     [](IDirect3DDevice9* d) {
       IDirect3DSurface9* s;
       // At 4 bytes a pixel this is 2^30 bytes, 1 GiB, so nothing wraps and the refusal comes from
       // the memory limit alone. The depth buffer below has the same size.
       return d->CreateOffscreenPlainSurface(16384, 16384, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &s, nullptr);
     }},
    {"16384 squared depth buffer",
     [](IDirect3DDevice9* d) {
       IDirect3DSurface9* s;
       return d->CreateDepthStencilSurface(16384, 16384, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr);
     }},
};

TEST_F(NullDevice, ResourcesBeyondTheDevicesMemoryAreOutOfVideoMemory) {
  int children = dev->children;
  for (const InvalidCase& c : oversized_resources) EXPECT_EQ(c.call(dev), D3DERR_OUTOFVIDEOMEMORY) << c.name;
  EXPECT_EQ(dev->children, children);  // nothing half-made is left
  // The limit is the memory the device reports.
  dx9::faults().textureMem = 1 << 20;
  IDirect3DTexture9* t = nullptr;
  // 1024 * 512 * 4 is 2 MiB against a limit of 1 MiB. The 512x512 texture after it needs exactly 1
  // MiB and must succeed, so the limit itself is allowed.
  EXPECT_EQ(dev->CreateTexture(1024, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(dev->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  t->Release();
}

// Direct3D 9 forbids StretchRect inside a scene for depth surfaces only, so a colour copy between
// BeginScene and EndScene has to work and not merely return success.
TEST_F(NullDevice, ColourCopiesWorkInsideAScene) {
  IDirect3DTexture9* a = texture(4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* b = texture(4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  dev->SetRenderTarget(0, level0(a));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->StretchRect(level0(a), nullptr, level0(b), nullptr, D3DTEXF_POINT), D3D_OK);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  // The far corner is read, so a copy that handled only the first pixel or row would be noticed.
  EXPECT_EQ(pixel(level0(b), 3, 3), 0xFF123456u);
  // Puts the back buffer in place of texture a, so that its Release below is not held up by the
  // binding.
  dev->SetRenderTarget(0, dev->backBuffer);
  a->Release();
  b->Release();
}

}  // namespace
