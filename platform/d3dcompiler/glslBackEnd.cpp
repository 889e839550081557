/*
 * Turns a SPIR-V module into GLSL 4.50 text plus the sampler and vertex-input tables that go with
 * it. spirv_to_blob first rewrites names and decorations inside one SPIRV-Cross compiler object:
 * constants, then samplers, then stage inputs and outputs. The placing steps return no status;
 * they report through the shared Diagnostics, and the text is generated only if its error count
 * has not grown. The finished text is then patched so that the constants sit in a uniform block.
 * count_instruction_slots is independent of all this and walks the raw SPIR-V words.
 */
#include "platform/d3dcompiler/glslBackEnd.h"
#include "platform/d3dcompiler/glslConventions.h"
#include "platform/d3dcompiler/semantic.h"
#include <spirv_cross/spirv_glsl.hpp>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace d3dc {
namespace {

// Pixel samplers take bindings 0-15 and vertex samplers start at VS_SAMPLER_BINDING_BASE, so the
// two stages of a program do not collide.
constexpr int PS_SAMPLERS = 16;
constexpr int VS_SAMPLERS = 4;
constexpr int MAX_RENDER_TARGETS = 4;

// Working state of one spirv_to_blob call. It refers to the caller's compiler object, so what the
// helpers change through it shows up in the later compile().
struct Context {
  spirv_cross::CompilerGLSL& glsl;
  bool pixel;
  const char* sourceName;
  Diagnostics* diag;

  // Depends on the front end keeping semantics as UserSemantic decorations. A variable without one
  // yields an empty string, which split_semantic refuses, so it ends up reported as unsupported.
  std::string semantic_of(const spirv_cross::Resource& r) {
    return glsl.get_decoration_string(r.id, spv::DecorationUserSemantic);
  }
  // The semantic of one interface variable. glslang splits an array such as
  // "float4 b[2] : TEXCOORD2" into "b[0]" and "b[1]" with the same semantic;
  // as in D3D9, element k takes the semantic's index + k.
  bool element_semantic(const spirv_cross::Resource& r, Semantic* out) {
    // For "b[1]" with TEXCOORD2 the split gives index 2 and the bracketed number adds 1, so the
    // result is TEXCOORD3.
    if (!split_semantic(semantic_of(r).c_str(), out)) return false;
    const size_t open = r.name.rfind('[');
    if (!r.name.empty() && r.name.back() == ']' && open != std::string::npos)
      out->index += atoi(r.name.c_str() + open + 1);
    return true;
  }
  // A non-array counts as one element, which lets the callers use the same loops for both cases.
  int array_size(const spirv_cross::Resource& r) {
    const spirv_cross::SPIRType& type = glsl.get_type(r.type_id);
    return type.array.empty() ? 1 : (int)type.array[0];
  }
  void fail(const std::string& message) { diag->error(sourceName, 0, message); }
};

// The stage's constants become a vec4 array; the text is fixed up to the
// register-file block after compiling, since SPIRV-Cross emits a plain array.
std::string flatten_constants(Context& c, const spirv_cross::ShaderResources& res) {
  // Stays empty when the stage has no constants; spirv_to_blob then skips the text patch.
  std::string name;
  for (const spirv_cross::Resource& ubo : res.uniform_buffers) {
    // glslang gathers loose global uniforms in a block called "$Global". Any other block is an
    // explicit cbuffer and is refused.
    if (c.glsl.get_name(ubo.base_type_id) != "$Global" && ubo.name != "$Global") {
      c.fail("constant buffer '" + ubo.name + "' is not supported; declare constants with register(cN)");
      continue;
    }
    name = c.pixel ? "dx9_ps_c" : "dx9_vs_c";
    // Flattening makes the block a plain vec4 array in which element N is register cN.
    // make_register_file later searches the text for exactly the name given here.
    c.glsl.flatten_buffer_block(ubo.id);
    c.glsl.set_name(ubo.id, name);
    c.glsl.set_name(ubo.base_type_id, name);
  }
  return name;
}

// Reads each sampler's register from its Binding decoration and overwrites that with the final GL
// binding, so it must run once per compiler object. A vertex sampler at s2 becomes binding 16 + 2
// = 18 and is listed as {2, 18}; in a pixel shader s2 stays at 2.
void bind_samplers(Context& c, const spirv_cross::ShaderResources& res, ShaderBlob* blob) {
  const int count = c.pixel ? PS_SAMPLERS : VS_SAMPLERS;
  const int base = c.pixel ? 0 : VS_SAMPLER_BINDING_BASE;
  for (const spirv_cross::Resource& s : res.sampled_images) {
    const int reg = (int)c.glsl.get_decoration(s.id, spv::DecorationBinding);
    // The register is tested before the base is added: s4 fails in a vertex shader, which has
    // s0-s3.
    if (reg >= count) {
      c.fail("sampler '" + s.name + "' uses s" + std::to_string(reg) + "; this stage has s0-s" +
             std::to_string(count - 1));
      continue;
    }
    c.glsl.set_decoration(s.id, spv::DecorationBinding, base + reg);
    blob->samplers.push_back({(uint8_t)reg, (uint16_t)(base + reg)});
  }
  for (const spirv_cross::Resource& s : res.separate_images)
    c.fail("texture '" + s.name + "' is not supported; use a sampler with register(sN)");
  for (const spirv_cross::Resource& s : res.separate_samplers)
    c.fail("sampler state '" + s.name + "' is not supported; use a sampler with register(sN)");
}

// Vertex inputs get locations in (usage, index) order, so the same set of
// semantics always lands on the same locations whatever the declaration order.
void place_vertex_inputs(Context& c, const spirv_cross::ShaderResources& res, ShaderBlob* blob) {
  // One record per array element, because the blob's table needs an entry for each location.
  struct Input {
    spirv_cross::ID id;
    int element;  // of an array input, which fills one location per element
    ShaderBlobInput in;
  };
  std::vector<Input> inputs;
  for (const spirv_cross::Resource& r : res.stage_inputs) {
    Semantic s;
    const int usage = c.element_semantic(r, &s) ? vertex_input_usage(s.name) : -1;
    const int elements = c.array_size(r);
    // Usage indices run from 0 to 15. Two elements from TEXCOORD14 fit (14 + 2 = 16); two from
    // TEXCOORD15 do not.
    if (usage < 0 || s.index + elements > 16) {
      c.fail("vertex input '" + r.name + "' has unsupported semantic '" + c.semantic_of(r) + "'");
      continue;
    }
    for (int k = 0; k < elements; k++) {
      // A semantic used twice would make two inputs claim the same vertex data. The duplicate is
      // still added, but the reported error stops the translation later.
      for (const Input& other : inputs)
        if (other.in.usage == usage && other.in.usageIndex == s.index + k)
          c.fail("vertex input semantic '" + s.name + std::to_string(s.index + k) + "' is used twice");
      inputs.push_back({r.id, k, {(uint8_t)usage, (uint8_t)(s.index + k), 0}});
    }
  }
  if ((int)inputs.size() > MAX_VERTEX_INPUTS) c.fail("more than 16 vertex inputs");
  // With duplicates ruled out, no two entries compare equal, so the order depends only on the
  // semantics.
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) {
    return a.in.usage != b.in.usage ? a.in.usage < b.in.usage : a.in.usageIndex < b.in.usageIndex;
  });
  for (size_t i = 0; i < inputs.size(); i++) {
    // The location is the rank after sorting: TEXCOORD0 (usage 5), POSITION0 (0) and NORMAL0 (3)
    // get 2, 0 and 1.
    inputs[i].in.location = (uint16_t)i;
    // Only the first element is decorated, since GLSL gives the rest of an array the following
    // locations. The sort keeps them adjacent because their usage indices are consecutive.
    if (inputs[i].element == 0) c.glsl.set_decoration(inputs[i].id, spv::DecorationLocation, (uint32_t)i);
    blob->inputs.push_back(inputs[i].in);
  }
}

// Used for vertex outputs and pixel inputs alike, so both sides of a link get equal locations
// without seeing each other.
void place_varyings(Context& c, const spirv_cross::SmallVector<spirv_cross::Resource>& varyings, const char* what) {
  for (const spirv_cross::Resource& r : varyings) {
    Semantic s;
    const bool known = c.element_semantic(r, &s);
    const int location = known ? varying_location((s.name + std::to_string(s.index)).c_str()) : -1;
    bool consecutive = location >= 0;
    // An array fills successive locations, so each further element's semantic must map to the next
    // one. Two elements from TEXCOORD15 fail, because TEXCOORD16 has no location.
    for (int k = 1; consecutive && k < c.array_size(r); k++)
      consecutive = varying_location((s.name + std::to_string(s.index + k)).c_str()) == location + k;
    if (!consecutive)
      c.fail(std::string(what) + " '" + r.name + "' has unsupported semantic '" + c.semantic_of(r) + "'");
    else
      c.glsl.set_decoration(r.id, spv::DecorationLocation, (uint32_t)location);
  }
}

void place_pixel_outputs(Context& c, const spirv_cross::ShaderResources& res) {
  for (const spirv_cross::Resource& r : res.stage_outputs) {
    Semantic s;
    // The name is compared in upper case because split_semantic has already raised it.
    if (!c.element_semantic(r, &s) || s.name != "SV_TARGET" || s.index >= MAX_RENDER_TARGETS) {
      c.fail("pixel output '" + r.name + "' has unsupported semantic '" + c.semantic_of(r) + "'");
      continue;
    }
    c.glsl.set_decoration(r.id, spv::DecorationLocation, (uint32_t)s.index);
  }
}

// "uniform vec4 dx9_vs_c[N];" -> the stage's register-file block of 256.
bool make_register_file(std::string* text, const std::string& name, bool pixel) {
  // Must match the declaration SPIRV-Cross writes for a flattened block, up to the opening
  // bracket.
  const std::string head = "uniform vec4 " + name + "[";
  const size_t at = text->find(head);
  // No declaration means there is nothing to replace, which counts as success.
  if (at == std::string::npos) return true;
  const size_t end = text->find("];", at);
  if (end == std::string::npos) return false;
  // A declared size of 256 reaches c255 and passes; 257 does not.
  if (std::stoi(text->substr(at + head.size(), end - at - head.size())) > CONSTANT_REGISTERS) return false;
  // The block has the full 256 elements however few the shader declared, so one buffer layout
  // suits every program of the stage.
  const std::string block =
      "layout(std140, binding = " + std::to_string(pixel ? PS_CONSTANT_BINDING : VS_CONSTANT_BINDING) + ") uniform " +
      (pixel ? "dx9_ps_file" : "dx9_vs_file") + " { vec4 " + name + "[" + std::to_string(CONSTANT_REGISTERS) + "]; };";
  text->replace(at, end + 2 - at, block);
  return true;
}

}  // namespace

bool spirv_to_blob(const std::vector<uint32_t>& spirv, bool pixel, const char* sourceName, ShaderBlob* blob,
                   Diagnostics* diag) {
  try {
    spirv_cross::CompilerGLSL glsl(spirv);
    spirv_cross::CompilerGLSL::Options options = glsl.get_common_options();
    options.version = 450;
    options.es = false;
    options.vulkan_semantics = false;
    glsl.set_common_options(options);

    Context c{glsl, pixel, sourceName, diag};
    // The caller's Diagnostics may already hold errors; only new ones count here.
    const int errorsBefore = diag->errors;
    // Every global of the file is in every stage; only what this stage uses is declared.
    const auto active = glsl.get_active_interface_variables();
    glsl.set_enabled_interface_variables(active);
    const spirv_cross::ShaderResources res = glsl.get_shader_resources(active);
    const std::string constants = flatten_constants(c, res);
    bind_samplers(c, res, blob);
    if (pixel) {
      place_varyings(c, res.stage_inputs, "pixel input");
      place_pixel_outputs(c, res);
    } else {
      place_vertex_inputs(c, res, blob);
      place_varyings(c, res.stage_outputs, "vertex output");
    }
    // Checked after all placing steps, so one compile reports the problems of every step together.
    if (diag->errors != errorsBefore) return false;

    blob->stage = pixel ? SHADER_STAGE_PIXEL : SHADER_STAGE_VERTEX;
    // Must follow the renaming and decorating above, which take effect only in the text generated
    // here.
    blob->glsl = glsl.compile();
    if (!constants.empty() && !make_register_file(&blob->glsl, constants, pixel)) {
      c.fail("constants beyond c255");
      return false;
    }
    return true;
  } catch (const spirv_cross::CompilerError& e) {
    // SPIRV-Cross throws on modules it cannot translate; the exception becomes an ordinary
    // diagnostic.
    diag->error(sourceName, 0, std::string("GLSL translation failed: ") + e.what());
    return false;
  }
}

uint32_t count_instruction_slots(const std::vector<uint32_t>& spirv) {
  const size_t headerWords = 5;
  uint32_t count = 0;
  bool inFunction = false;
  for (size_t i = headerWords; i < spirv.size();) {
    // An instruction's first word holds its length in words in the upper half and its opcode in
    // the lower: 0x00050081 is a five-word OpFAdd. Labels, parameters and variable declarations
    // are not counted.
    const uint32_t words = spirv[i] >> 16, op = spirv[i] & 0xFFFF;
    if (op == spv::OpFunction)
      inFunction = true;
    else if (op == spv::OpFunctionEnd)
      inFunction = false;
    else if (inFunction && op != spv::OpLabel && op != spv::OpFunctionParameter && op != spv::OpVariable)
      count++;
    // A length of zero still advances by one word, so the loop ends on malformed input.
    i += words ? words : 1;
  }
  return count;
}

}  // namespace d3dc
