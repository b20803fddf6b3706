#include "engine/core/block_pool.h"

#include <memory_resource>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CONCH_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CONCH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CONCH_POISON(p, n) ((void)(p), (void)(n))
#define CONCH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine::block_pool {
namespace {

std::pmr::unsynchronized_pool_resource& Pool() {
  // Blocks above 512 bytes come from the heap one by one. Never destroyed: objects
  // may be freed during static destruction.
  static auto* pool = new std::pmr::unsynchronized_pool_resource(std::pmr::pool_options{0, 512});
  return *pool;
}

// The pool picks a block by size alone: a size rounded up to a multiple of the
// alignment lands in a pool whose blocks all keep that alignment.
std::size_t Rounded(std::size_t size, std::size_t alignment) { return (size + alignment - 1) / alignment * alignment; }

}  // namespace

void* Allocate(std::size_t size, std::size_t alignment) {
  size = Rounded(size, alignment);
  void* block = Pool().allocate(size, alignment);
  CONCH_UNPOISON(block, size);
  return block;
}

void Free(void* block, std::size_t size, std::size_t alignment) noexcept {
  if (!block) return;
  size = Rounded(size, alignment);
  // A pooled block stays the pool's: poisoned, a use after free is reported as on the
  // heap. Larger blocks go back to the heap, which watches them itself.
  if (size <= Pool().options().largest_required_pool_block) CONCH_POISON(block, size);
  Pool().deallocate(block, size, alignment);
}

}  // namespace engine::block_pool
