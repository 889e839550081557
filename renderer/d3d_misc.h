#pragma once
#include "platform/dx9/d3d9.h"
#include "platform/window/window_layer.h"

struct VsdElement;

// The device and what belongs to it.
extern IDirect3DDevice9* d3d;
extern IDirect3D9* d3d_object;
extern D3DFORMAT back_buffer_format;
extern IDirect3DSurface9* scene_depth;  // the renderer's one D24S8 depth-stencil surface
extern IDirect3DQuery9* frame_queries[2];
extern int frame_query_slot;
extern IDirect3DQuery9* flush_query;
extern bool d3d_limit_buffered_frames;  // exported: render_frame keeps at most two frames in flight

// Creates the device and everything that belongs to it. No device at all
// ends the program ("could not create the Direct3D device").
bool init_d3d(plat::WindowHandle window, int width, int height);
void close_d3d();  // releases everything; safe without a device
// Resets to a new back-buffer size (0: the current one) and display mode.
bool resize_d3d(int width, int height, bool fullscreen, bool force);
bool check_device();         // true when the device can be drawn to now
bool render_frame(float t);  // true when a frame was drawn and must be presented
void present_frame();
void render_splash_frame();

// The cached declaration of a VsdElement layout; never null (failures are fatal).
IDirect3DVertexDeclaration9* get_vertex_decl(const VsdElement* layout);
void release_vertex_decls();

void flush_gpu();            // exported: waits until the GPU has run everything submitted
unsigned get_free_texmem();  // exported: bytes
