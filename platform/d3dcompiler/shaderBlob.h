// The compiled-shader container our D3DCompile produces and
// CreateVertexShader / CreatePixelShader accept. Header-only so the device
// layer can read it without linking the compiler.
//
// Layout (all integers 32-bit little-endian, offsets from the start):
//    0  magic 'D','X','9','G' (SHADER_BLOB_MAGIC)
//    4  version (SHADER_BLOB_VERSION; any other value is refused, so a cache
//       written by an older layer is recompiled, never misread)
//    8  totalSize: bytes of the whole blob, a multiple of 4
//   12  stage: 0 vertex, 1 pixel
//   16  instructionSlots: the count D3DDisassemble reports
//   20  inputCount, 24 samplerCount, 28 glslSize (bytes, without the NUL)
//   32  inputs:   inputCount x {u8 usage (D3DDECLUSAGE), u8 usageIndex, u16 location}
//       samplers: samplerCount x {u8 register sN, u8 0, u16 GLSL binding}
//       the GLSL 4.50 text, a NUL, zero padding to totalSize
//
// What the GLSL text follows is described in platform/d3dcompiler/glslConventions.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace d3dc {

constexpr uint32_t SHADER_BLOB_MAGIC = 0x47395844u;  // "DX9G"
constexpr uint32_t SHADER_BLOB_VERSION = 1;
constexpr size_t SHADER_BLOB_HEADER_SIZE = 32;

enum ShaderStage : uint32_t { SHADER_STAGE_VERTEX = 0, SHADER_STAGE_PIXEL = 1 };

struct ShaderBlobInput {
  uint8_t usage;       // D3DDECLUSAGE of the input's semantic
  uint8_t usageIndex;  // 0-15
  uint16_t location;   // its GLSL input location
};

struct ShaderBlobSampler {
  uint8_t reg;       // N of register(sN)
  uint16_t binding;  // the sampler's GLSL binding
};

struct ShaderBlob {
  ShaderStage stage = SHADER_STAGE_VERTEX;
  uint32_t instructionSlots = 0;
  std::vector<ShaderBlobInput> inputs;  // vertex shaders only
  std::vector<ShaderBlobSampler> samplers;
  std::string glsl;
};

namespace blob_detail {
inline uint32_t get_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
}  // namespace blob_detail

// The size the blob at `data` declares, or 0 when its magic or version is not
// ours. Reads the first 12 bytes only; for callers that get a bare pointer
// (CreateVertexShader) and then hand that size to parse_shader_blob.
inline size_t shader_blob_size(const void* data) {
  if (!data) return 0;
  const uint8_t* p = (const uint8_t*)data;
  if (blob_detail::get_u32(p) != SHADER_BLOB_MAGIC || blob_detail::get_u32(p + 4) != SHADER_BLOB_VERSION) return 0;
  return blob_detail::get_u32(p + 8);
}

// Checks magic, version, stage and that every part lies inside the first
// `size` bytes; false leaves `out` unspecified.
inline bool parse_shader_blob(const void* data, size_t size, ShaderBlob* out) {
  using blob_detail::get_u32;
  if (!data || !out || size < SHADER_BLOB_HEADER_SIZE) return false;
  const uint8_t* p = (const uint8_t*)data;
  if (get_u32(p) != SHADER_BLOB_MAGIC || get_u32(p + 4) != SHADER_BLOB_VERSION) return false;
  uint64_t total = get_u32(p + 8);
  uint32_t stage = get_u32(p + 12);
  uint64_t inputs = get_u32(p + 20), samplers = get_u32(p + 24), glslSize = get_u32(p + 28);
  if (total > size || total < SHADER_BLOB_HEADER_SIZE || stage > SHADER_STAGE_PIXEL) return false;
  uint64_t glslAt = SHADER_BLOB_HEADER_SIZE + 4 * inputs + 4 * samplers;
  if (glslAt + glslSize + 1 > total || p[glslAt + glslSize] != 0) return false;
  out->stage = (ShaderStage)stage;
  out->instructionSlots = get_u32(p + 16);
  out->inputs.resize(inputs);
  const uint8_t* q = p + SHADER_BLOB_HEADER_SIZE;
  for (ShaderBlobInput& in : out->inputs) {
    in = {q[0], q[1], (uint16_t)(q[2] | (q[3] << 8))};
    q += 4;
  }
  out->samplers.resize(samplers);
  for (ShaderBlobSampler& s : out->samplers) {
    s = {q[0], (uint16_t)(q[2] | (q[3] << 8))};
    q += 4;
  }
  out->glsl.assign((const char*)p + glslAt, glslSize);
  return true;
}

inline std::vector<uint8_t> build_shader_blob(const ShaderBlob& blob) {
  using blob_detail::put_u32;
  size_t glslAt = SHADER_BLOB_HEADER_SIZE + 4 * blob.inputs.size() + 4 * blob.samplers.size();
  size_t total = (glslAt + blob.glsl.size() + 1 + 3) & ~(size_t)3;
  std::vector<uint8_t> bytes(total, 0);
  uint8_t* p = bytes.data();
  put_u32(p, SHADER_BLOB_MAGIC);
  put_u32(p + 4, SHADER_BLOB_VERSION);
  put_u32(p + 8, (uint32_t)total);
  put_u32(p + 12, blob.stage);
  put_u32(p + 16, blob.instructionSlots);
  put_u32(p + 20, (uint32_t)blob.inputs.size());
  put_u32(p + 24, (uint32_t)blob.samplers.size());
  put_u32(p + 28, (uint32_t)blob.glsl.size());
  uint8_t* q = p + SHADER_BLOB_HEADER_SIZE;
  for (const ShaderBlobInput& in : blob.inputs) {
    q[0] = in.usage;
    q[1] = in.usageIndex;
    q[2] = (uint8_t)in.location;
    q[3] = (uint8_t)(in.location >> 8);
    q += 4;
  }
  for (const ShaderBlobSampler& s : blob.samplers) {
    q[0] = s.reg;
    q[1] = 0;
    q[2] = (uint8_t)s.binding;
    q[3] = (uint8_t)(s.binding >> 8);
    q += 4;
  }
  memcpy(p + glslAt, blob.glsl.data(), blob.glsl.size());
  return bytes;
}

}  // namespace d3dc
