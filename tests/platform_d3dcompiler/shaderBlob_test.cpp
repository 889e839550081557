/*
 * Serialises one small vertex-stage blob and parses it back, then damages copies of those bytes
 * one at a time and expects the parser to refuse them. Both tests start from sample_blob, so
 * changing it moves the sizes and text length that the damage table derives from it.
 */
#include "platform/d3dcompiler/shaderBlob.h"
#include <gtest/gtest.h>

namespace {

d3dc::ShaderBlob sample_blob() {
  d3dc::ShaderBlob b;
  b.stage = d3dc::SHADER_STAGE_VERTEX;
  b.instructionSlots = 42;
  // Usage, usage index and location differ in the second entry, so a swap of two fields shows up.
  b.inputs = {{0, 0, 0}, {5, 3, 1}};
  b.samplers = {{2, 18}};
  b.glsl = "#version 450\nvoid main() {}\n";
  return b;
}

TEST(ShaderBlob, RoundTripsEveryField) {
  std::vector<uint8_t> bytes = d3dc::build_shader_blob(sample_blob());
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(d3dc::shader_blob_size(bytes.data()), bytes.size());
  d3dc::ShaderBlob back;
  ASSERT_TRUE(d3dc::parse_shader_blob(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.stage, d3dc::SHADER_STAGE_VERTEX);
  EXPECT_EQ(back.instructionSlots, 42u);
  ASSERT_EQ(back.inputs.size(), 2u);
  EXPECT_EQ(back.inputs[1].usage, 5);
  EXPECT_EQ(back.inputs[1].usageIndex, 3);
  EXPECT_EQ(back.inputs[1].location, 1);
  ASSERT_EQ(back.samplers.size(), 1u);
  EXPECT_EQ(back.samplers[0].reg, 2);
  EXPECT_EQ(back.samplers[0].binding, 18);
  EXPECT_EQ(back.glsl, sample_blob().glsl);
}

// Writes low byte first: 0x12345678 becomes 78 56 34 12. There is no bounds check, so at + 3 must
// lie inside the vector.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

TEST(ShaderBlob, RefusesDamagedOrForeignBlobs) {
  const std::vector<uint8_t> good = d3dc::build_shader_blob(sample_blob());
  struct Case {
    const char* what;
    size_t offset;  // the field changed, or SIZE_MAX to cut the blob short instead
    uint32_t value;
  };
  // The huge input count would turn an entry size that is a multiple of 4 into 0 in 32 bits. The
  // text one byte short ends on a character, not on a zero.
  const Case cases[] = {
      {"magic", 0, 0x12345678},
      {"older layer version", 4, d3dc::SHADER_BLOB_VERSION - 1},
      {"newer layer version", 4, d3dc::SHADER_BLOB_VERSION + 1},
      {"total size beyond the buffer", 8, (uint32_t)good.size() + 4},
      {"total size below the header", 8, 8},
      {"stage", 12, 2},
      {"input count", 20, 0x40000000},
      {"sampler count", 24, 1000},
      {"text size", 28, (uint32_t)good.size()},
      {"text not terminated", 28, (uint32_t)sample_blob().glsl.size() - 1},
      {"cut inside the header", SIZE_MAX, 20},
      {"cut inside the text", SIZE_MAX, (uint32_t)good.size() - 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    size_t size = bad.size();
    // A cut changes only the length passed in; the stored total size still describes the whole
    // blob.
    if (c.offset == SIZE_MAX)
      size = c.value;
    else
      put(bad, c.offset, c.value);
    d3dc::ShaderBlob out;
    EXPECT_FALSE(d3dc::parse_shader_blob(bad.data(), size, &out)) << c.what;
  }
  EXPECT_EQ(d3dc::shader_blob_size(nullptr), 0u);
}

}  // namespace
