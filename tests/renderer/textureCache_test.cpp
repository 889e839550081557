/*
 * Checks that textures requested by name are shared, counted and released through the global
 * texture_cache. get_texture either adds an entry or raises the count of an existing one, and
 * free_texture lowers it and destroys the texture at zero. Failures are injected into the null
 * device to see that a failed load leaves neither an entry nor a texture.
 */
#include "renderer/textureCache.h"

#include "tests/renderer/fileLoading_fixture.h"
#include "tools/fixtures/ddsWriter.h"

namespace {

class TextureCacheTest : public FileLoadingTest {
 protected:
  void SetUp() override {
    FileLoadingTest::SetUp();
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x7F);
    for (const char* name : {"tex/a.dds", "tex/b.dds", "tex/c.dds"})
      write(name, dds_file_bytes(DdsFormat::A8R8G8B8, 4, 4, 1, pixels));
    // At 300 bytes it is longer than a DDS header, so it is refused for its content and not for
    // its length.
    write("tex/bad.dds", std::vector<uint8_t>(300, 1));
  }
  void TearDown() override {
    // The cache is global, so entries left here would upset the counts in the next test.
    free_all_textures();
    FileLoadingTest::TearDown();
  }

  // Finds an entry by its texture, or gives null. The pointer is good only until the next request
  // or release, because removal moves entries.
  static TextureCacheEntry* entry(Texture* t) {
    for (TextureCacheEntry& e : texture_cache)
      if (e.tex == t) return &e;
    return nullptr;
  }
};

TEST_F(TextureCacheTest, NamesDifferingInCaseShareOneTexture) {
  Texture* a = get_texture("tex/a.dds", true);
  // Only the cache sees this name: the file is never opened under it.
  Texture* again = get_texture("TEX/A.DDS", true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(again, a);
  ASSERT_EQ(texture_cache.count, 1);
  EXPECT_EQ(texture_cache[0].refcount, 2);
  // The entry keeps the full path of the first request, not the spelling of the second.
  EXPECT_STREQ(texture_cache[0].path, (folder + "tex/a.dds").c_str());

  free_texture(a);
  EXPECT_TRUE(a->used);
  EXPECT_EQ(texture_cache[0].refcount, 1);
  free_texture(a);
  EXPECT_FALSE(a->used);
  EXPECT_EQ(texture_cache.count, 0);
}

// Removing a turns [a, b, c] into [c, b]. A lookup that still led c to its old slot would miss it
// and load the file again.
TEST_F(TextureCacheTest, RemovalKeepsTheOtherEntriesFindable) {
  Texture* a = get_texture("tex/a.dds", true);
  Texture* b = get_texture("tex/b.dds", true);
  Texture* c = get_texture("tex/c.dds", true);
  free_texture(a);  // the last entry takes its place
  ASSERT_EQ(texture_cache.count, 2);
  EXPECT_EQ(texture_cache[0].tex, c);
  EXPECT_EQ(get_texture("tex/c.dds", true), c);
  EXPECT_EQ(get_texture("tex/b.dds", true), b);
  EXPECT_EQ(entry(c)->refcount, 2);
  EXPECT_EQ(entry(b)->refcount, 2);
}

TEST_F(TextureCacheTest, FreeingNullOrAnUncachedTextureDoesNothing) {
  Texture* a = get_texture("tex/a.dds", true);
  Texture* own = create_managed_texture(2, 2);
  free_texture(nullptr);
  // This texture was never in the cache, so its creator must destroy it, as the last line does.
  free_texture(own);
  EXPECT_TRUE(own->used);
  EXPECT_EQ(entry(a)->refcount, 1);
  destroy_texture(own);
}

// a is held twice and b once, and both go in one call. The array's storage is released too, hence
// the null data.
TEST_F(TextureCacheTest, FreeAllDestroysWhateverTheCount) {
  Texture* a = get_texture("tex/a.dds", true);
  get_texture("tex/a.dds", true);
  Texture* b = get_texture("tex/b.dds", true);
  free_all_textures();
  EXPECT_FALSE(a->used);
  EXPECT_FALSE(b->used);
  EXPECT_EQ(texture_cache.count, 0);
  EXPECT_EQ(texture_cache.data, nullptr);
}

TEST_F(TextureCacheTest, WithoutMustLoadAFailureIsNullAndNothingIsCached) {
  int before = live_textures();
  EXPECT_EQ(get_texture("tex/missing.dds", false), nullptr);
  EXPECT_EQ(get_texture("tex/bad.dds", false), nullptr);
  dx9::fail_nth(dx9::Op::CreateTexture, 1);
  EXPECT_EQ(get_texture("tex/a.dds", false), nullptr);
  // The lock comes after the texture has been created, so this failure also has to destroy a
  // texture, which the live count verifies.
  dx9::fail_nth(dx9::Op::LockRect, 1);
  EXPECT_EQ(get_texture("tex/b.dds", false), nullptr);
  EXPECT_EQ(texture_cache.count, 0);
  EXPECT_EQ(live_textures(), before);
  // A failure is not remembered: the next request loads the file.
  EXPECT_NE(get_texture("tex/b.dds", false), nullptr);
}

// Each statement runs in a child process, so the exit leaves this process and its cache untouched.
TEST_F(TextureCacheTest, WithMustLoadAFailureIsFatal) {
  EXPECT_EXIT(get_texture("tex/missing.dds", true), testing::ExitedWithCode(100),
              "Error loading file '/.*/tex/missing.dds'");
  EXPECT_EXIT(get_texture("tex/bad.dds", true), testing::ExitedWithCode(100), "Texture '/.*/tex/bad.dds' is not a DDS");
}

}  // namespace
