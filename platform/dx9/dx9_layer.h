// Controls of our D3D9 layer that the real API does not have: which executor
// new devices use, a fault script for tests, a call log and the null
// executor's draw records.
#pragma once
#include "platform/dx9/d3d9.h"
#include <deque>
#include <string>
#include <vector>

namespace dx9 {

constexpr BYTE POISON = 0xCD;  // fills what D3D9 leaves undefined (new default-pool contents)
// The most primitives one draw takes (a device cap in D3D9); three vertices
// each still fit in 24 bits.
constexpr UINT MAX_PRIMITIVE_COUNT = 0x555555;

enum class Backend { Gl, Null };
void select_backend(Backend backend);  // for devices created from now on
Backend selected_backend();

// Calls the fault script can make fail.
enum class Op {
  CreateDevice,
  CreateTexture,
  CreateDepthStencilSurface,
  CreateOffscreenPlainSurface,
  CreateVertexBuffer,
  CreateIndexBuffer,
  CreateVertexDeclaration,
  CreateVertexShader,
  CreatePixelShader,
  CreateQuery,
  Reset,
  LockRect,
  LockBuffer,
  SetStreamSourceFreq,
  Draw,
  GetFrontBufferData,
  Count
};

struct FaultScript {
  struct Rule {
    int skip = 0;
    int fail = 0;
    HRESULT code = D3DERR_OUTOFVIDEOMEMORY;
  };
  Rule rules[(int)Op::Count];
  std::deque<HRESULT> cooperativeLevel;  // TestCooperativeLevel answers, then D3D_OK
  std::deque<HRESULT> queryData;         // GetData answers of any query, then the executor's own
  bool direct3dCreateFails = false;
  bool displayModeFails = false;
  bool overrideDisplay = false;
  D3DDISPLAYMODE display{1920, 1080, 60, D3DFMT_X8R8G8B8};  // also the null backend's display
  bool overrideWindowPos = false;
  int windowX = 0, windowY = 0;
  UINT clientWidth = 640, clientHeight = 480;  // the null backend's window client area
  bool rtBlending = true;                      // answer of CheckDeviceFormat(QUERY_POSTPIXELSHADER_BLENDING)
  UINT textureMem = 512u << 20;                // GetAvailableTextureMem
};

FaultScript& faults();
void reset_faults();
// The nth call of `op` from now on fails (n = 1: the next one), and the
// `count` calls after it too (count < 0: every call from then on).
void fail_nth(Op op, int n, HRESULT code = D3DERR_OUTOFVIDEOMEMORY, int count = 1);
bool should_fail(Op op, HRESULT* code);

// Every device call as text, e.g. "SetRenderState(22,3)", while enabled.
void set_call_log(bool on);
bool call_log_on();
std::vector<std::string>& call_log();
void log_call(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A render target's (or texture level's) pixels as the device holds them,
// rows top-down in the surface's format. For tests and tools that check pixels.
void read_surface(IDirect3DSurface9* surface, std::vector<BYTE>& out);

// What the null executor saw for each draw while draw recording is on.
struct DrawRecord {
  enum Kind { Indexed, Prim } kind;
  D3DPRIMITIVETYPE type;
  INT baseVertex;
  UINT minIndex, numVertices, start, primCount, instances;
  IDirect3DVertexDeclaration9* decl;
  IDirect3DVertexShader9* vs;
  IDirect3DPixelShader9* ps;
  Stream streams[2];
  IDirect3DTexture9* textures[12];  // pixel sampler stages 0-11
  IDirect3DSurface9* rt[4];
  IDirect3DSurface9* ds;
  DWORD samplers[4][D3DSAMP_COUNT];  // sampler states of stages 0-3
  std::vector<BYTE> vertices;        // stream 0 bytes of the vertices drawn
  std::vector<BYTE> instanceData;    // of an instanced draw: stream 1 bytes of its instances
  DWORD rs[D3DRS_COUNT];
  float vsConst[48][4];
  float psConst[32][4];
};
// A clear the null executor saw while draw recording is on.
struct ClearRecord {
  DWORD flags;
  D3DCOLOR color;
  float z;
  DWORD stencil;
  IDirect3DSurface9* rt[4];
  IDirect3DSurface9* ds;
  size_t drawsBefore;  // draws recorded before it
};
void set_draw_recording(bool on);
bool draw_recording_on();
std::vector<DrawRecord>& null_draws();
std::vector<ClearRecord>& null_clears();
int fixed_function_draws();  // draws skipped because no shaders were bound

}  // namespace dx9
