#include "engine/core/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/game_object.h"

namespace {

using namespace engine;

bool Aligned(const void* p, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }

// Guards against blocks that overlap, come misaligned, or are handed out again while
// still in use, for pooled sizes and for sizes the heap serves.
TEST(BlockPoolTest, BlocksAreAlignedAndApart) {
  struct Case {
    std::size_t size, alignment;
  };
  for (Case c : {Case{8, 8}, Case{24, 16}, Case{96, 16}, Case{200, 64}, Case{4096, 16}}) {
    SCOPED_TRACE(c.size);
    std::vector<void*> blocks;
    auto fill = [&](std::size_t i) {
      blocks[i] = block_pool::Allocate(c.size, c.alignment);
      ASSERT_TRUE(Aligned(blocks[i], c.alignment));
      std::memset(blocks[i], static_cast<int>(i & 0xff), c.size);
    };
    blocks.resize(1000);
    for (std::size_t i = 0; i < blocks.size(); ++i) fill(i);
    for (std::size_t i = 0; i < blocks.size(); i += 2) block_pool::Free(blocks[i], c.size, c.alignment);
    for (std::size_t i = 0; i < blocks.size(); i += 2) fill(i);  // reuses the freed blocks
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
      for (std::size_t k = 0; k < c.size; ++k) ASSERT_EQ(bytes[k], i & 0xff) << "block " << i;
    }
    for (void* b : blocks) block_pool::Free(b, c.size, c.alignment);
  }
}

struct alignas(64) WideComponent : Component {
  char payload[100] = {};
};

// Guards against a component type aligned beyond the default getting pool memory
// that ignores its alignment.
TEST(BlockPoolTest, OverAlignedComponentIsAligned) {
  GameObject* go = GameObject::Create("wide");
  std::vector<WideComponent*> added;
  for (int i = 0; i < 8; ++i) added.push_back(go->AddComponent<WideComponent>());
  for (WideComponent* c : added) EXPECT_TRUE(Aligned(c, 64));
  GameObject::DestroyImmediate(go);
}

#if defined(__SANITIZE_ADDRESS__)
// Guards against pooled memory hiding a use after free from AddressSanitizer.
TEST(BlockPoolDeathTest, UseAfterFreeIsReported) {
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile char*>(block_pool::Allocate(64, 16));
        block_pool::Free(const_cast<char*>(block), 64, 16);
        (void)block[0];
      },
      "heap-use-after-free");
}
#endif

}  // namespace
