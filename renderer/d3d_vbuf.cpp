/*
 * Hands out vertex and index buffers from two fixed tables and wraps the calls that lock, bind and
 * draw them. Bit 0 of the flags decides a buffer's life: static ones live in the managed pool and
 * survive a device reset, while dynamic ones live in the default pool. Around a reset,
 * release_dynamic_buffers must run before it and recreate_dynamic_buffers after it. The records
 * stay in place meanwhile, so pointers to them remain valid.
 */
#include "renderer/d3d_vbuf.h"
#include "foundation/debug.h"
#include "renderer/d3d_misc.h"

VertexBuffer vertex_buffers[MAX_BUFFERS];
IndexBuffer index_buffers[MAX_BUFFERS];

static bool is_static(int flags) { return flags & 1; }
static DWORD usage_of(int flags) {
  return is_static(flags) ? D3DUSAGE_WRITEONLY : D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
}
static D3DPOOL pool_of(int flags) { return is_static(flags) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT; }
// Dynamic buffers always discard, so a lock never waits for the GPU.
static DWORD lock_flags(int flags) {
  // Discard drops the contents of the whole buffer even when a part is locked, so a caller must
  // write again everything it will draw.
  return is_static(flags) ? D3DLOCK_NOSYSLOCK : D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
}

// Searches from the start, so a destroyed record is soon reused; a pointer kept after destroy may
// then refer to someone else's buffer.
template <class R>
static R* free_record(R (&table)[MAX_BUFFERS]) {
  for (R& r : table)
    if (!r.used) return &r;
  return nullptr;
}

static HRESULT make_vb(VertexBuffer* r) {
  return d3d->CreateVertexBuffer(r->size, usage_of(r->flags), 0, pool_of(r->flags), &r->vb, nullptr);
}

// Indices are 16 bits wide, so one draw reaches at most 65536 vertices from its base vertex.
static HRESULT make_ib(IndexBuffer* r) {
  return d3d->CreateIndexBuffer(r->size, usage_of(r->flags), D3DFMT_INDEX16, pool_of(r->flags), &r->ib, nullptr);
}

VertexBuffer* create_vb(int bytes, int flags) {
  ASSERT(d3d);
  VertexBuffer* r = free_record(vertex_buffers);
  if (!r) {
    debug("reached MAX_BUFFERS for VB");
    return nullptr;
  }
  r->size = bytes;
  r->flags = flags;
  HRESULT hr = make_vb(r);
  if (FAILED(hr)) {
    debug("error creating VB (code 0x%08X)", (unsigned)hr);
    r->vb = nullptr;
    return nullptr;
  }
  // Set last: after a failed creation the record is still free.
  r->used = true;
  return r;
}

IndexBuffer* create_ib(int indexCount, int flags) {
  ASSERT(d3d);
  IndexBuffer* r = free_record(index_buffers);
  if (!r) {
    debug("reached MAX_BUFFERS for IB");
    return nullptr;
  }
  // 300 indices make 600 bytes.
  r->size = 2 * indexCount;
  r->flags = flags;
  HRESULT hr = make_ib(r);
  if (FAILED(hr)) {
    debug("error creating IB (code 0x%08X)", (unsigned)hr);
    r->ib = nullptr;
    return nullptr;
  }
  r->used = true;
  return r;
}

// The member pointer lets one body serve both record types. An unused or already destroyed record
// passes through unharmed.
template <class R, class B>
static void free_buffer(R* r, B* R::*buffer) {
  if (!r) return;
  if (r->*buffer) (r->*buffer)->Release();
  r->*buffer = nullptr;
  r->used = false;
}

void destroy_vb(VertexBuffer* vb) { free_buffer(vb, &VertexBuffer::vb); }
void destroy_ib(IndexBuffer* ib) { free_buffer(ib, &IndexBuffer::ib); }

template <class B>
static void* lock_buffer(B* b, int flags, int offset, int size) {
  void* p = nullptr;
  // The buffer is null when it could not be recreated after a reset, so callers must expect a null
  // result from a valid record.
  if (!b || FAILED(b->Lock((UINT)offset, (UINT)size, &p, lock_flags(flags)))) return nullptr;
  return p;
}

void* lock_vb(VertexBuffer* vb, int offset, int size) {
  return vb ? lock_buffer(vb->vb, vb->flags, offset, size) : nullptr;
}
void* lock_ib(IndexBuffer* ib, int offset, int size) {
  return ib ? lock_buffer(ib->ib, ib->flags, offset, size) : nullptr;
}

void unlock_vb(VertexBuffer* vb) {
  if (vb && vb->vb) vb->vb->Unlock();
}

void unlock_ib(IndexBuffer* ib) {
  if (ib && ib->ib) ib->ib->Unlock();
}

void set_vb(int stream, VertexBuffer* vb, int offset, int stride) {
  d3d->SetStreamSource(stream, vb ? vb->vb : nullptr, offset, stride);
}

void set_ib(IndexBuffer* ib) { d3d->SetIndices(ib ? ib->ib : nullptr); }

void set_vertex_decl(IDirect3DVertexDeclaration9* decl) { d3d->SetVertexDeclaration(decl); }

// Stream 0 is repeated for the given number of instances, while stream 1 advances by one element
// per instance: with 50, one draw_indexed draws the mesh 50 times. The setting stays until a call
// with 0, so later plain draws need that call first.
void set_instancing(int instances) {
  if (instances <= 0) {
    d3d->SetStreamSourceFreq(0, 1);
    d3d->SetStreamSourceFreq(1, 1);
    return;
  }
  if (FAILED(d3d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | (UINT)instances)) ||
      FAILED(d3d->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1)))
    fatal("failed SetStreamSourceFreq");
}

// minIndex and vertexCount give the range of vertices the indices use, counted from baseVertex.
void draw_indexed(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, int startIndex, int primCount) {
  HRESULT hr = d3d->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primCount);
  if (FAILED(hr)) fatal("draw_indexed failed (code 0x%08X)", (unsigned)hr);
}

void draw_prim(D3DPRIMITIVETYPE type, int startVertex, int primCount) {
  HRESULT hr = d3d->DrawPrimitive(type, startVertex, primCount);
  if (FAILED(hr)) fatal("draw_prim failed (code 0x%08X)", (unsigned)hr);
}

void release_dynamic_buffers() {
  // The device keeps references to bound buffers, and a default-pool buffer that is still
  // referenced makes the reset fail. Static buffers are unbound too, so all streams and indices
  // must be set again afterwards.
  d3d->SetIndices(nullptr);
  for (int s = 0; s < 16; s++) d3d->SetStreamSource(s, nullptr, 0, 0);
  for (VertexBuffer& r : vertex_buffers)
    if (r.vb && !is_static(r.flags)) {
      r.vb->Release();
      // used stays true, which tells recreate_dynamic_buffers to make this buffer again from its
      // size and flags.
      r.vb = nullptr;
    }
  for (IndexBuffer& r : index_buffers)
    if (r.ib && !is_static(r.flags)) {
      r.ib->Release();
      r.ib = nullptr;
    }
}

// The new buffers have undefined contents, so their owners must fill them before drawing.
void recreate_dynamic_buffers() {
  for (VertexBuffer& r : vertex_buffers) {
    if (!r.used || is_static(r.flags)) continue;
    HRESULT hr = make_vb(&r);
    if (FAILED(hr)) {
      debug("error creating VB (code 0x%08X)", (unsigned)hr);
      // The record stays in use without a buffer, and the next reset tries again.
      r.vb = nullptr;
    }
  }
  for (IndexBuffer& r : index_buffers) {
    if (!r.used || is_static(r.flags)) continue;
    HRESULT hr = make_ib(&r);
    if (FAILED(hr)) {
      debug("error creating IB (code 0x%08X)", (unsigned)hr);
      r.ib = nullptr;
    }
  }
}

// Takes static buffers too and frees all records, so no buffer pointer may be used after it.
void release_all_buffers() {
  for (VertexBuffer& r : vertex_buffers) destroy_vb(&r);
  for (IndexBuffer& r : index_buffers) destroy_ib(&r);
}
