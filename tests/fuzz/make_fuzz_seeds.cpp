// Writes small valid files of every kind into <dir>/dds, <dir>/tga and
// <dir>/mesh: the seed corpora of the fuzz targets.
#include <cstdio>
#include <string>

#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/ddsWriter.h"
#include "tools/fixtures/meshWriter.h"
#include "tools/fixtures/tgaWriter.h"

namespace {

// A failed write clears this and nothing sets it again, so the remaining seeds are still written
// but main returns 1.
bool ok = true;

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!save_bytes(path, bytes)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    ok = false;
  }
}

void dds(const std::string& dir, const char* name, DdsFormat f, int w, int h, int levels) {
  std::vector<uint8_t> data(dds_data_bytes(f, w, h, levels));
  // The product is cut to eight bits, so byte 20 is 260 - 256 = 4 and neighbouring bytes always
  // differ.
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 13);
  save(dir + "/dds/" + name, dds_file_bytes(f, w, h, levels, data));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  // The mipmapped seeds go all the way down to 1 x 1: 4 x 4 takes 3 levels and 16 x 8 takes 5. In
  // the DXT chains the last levels are smaller than one 4 x 4 block.
  dds(dir, "argb_mips.dds", DdsFormat::A8R8G8B8, 4, 4, 3);
  dds(dir, "xrgb.dds", DdsFormat::X8R8G8B8, 3, 2, 1);
  dds(dir, "l8_mips.dds", DdsFormat::L8, 8, 2, 4);
  dds(dir, "dxt1_mips.dds", DdsFormat::DXT1, 16, 8, 5);
  dds(dir, "dxt3.dds", DdsFormat::DXT3, 4, 4, 1);
  dds(dir, "dxt5_mips.dds", DdsFormat::DXT5, 8, 8, 4);

  save(dir + "/tga/2x2.tga", tga_file_bytes(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80FFFFFF}));
  save(dir + "/tga/3x1.tga", tga_file_bytes(3, 1, {1, 2, 3}));

  MeshFileDesc m = quad_mesh_desc();
  save(dir + "/mesh/quad.mesh", mesh_file_bytes(m));
  // Emptying both lists in the same description gives a second valid mesh whose texture and shadow
  // ball counts are zero.
  m.textures.clear();
  m.shadowBalls.clear();
  save(dir + "/mesh/bare.mesh", mesh_file_bytes(m));
  return ok ? 0 : 1;
}
