#include "engine/core/block_pool.h"

#include <memory_resource>
#include <new>

namespace engine::block_pool {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// Under the sanitizers every block comes from the heap, one by one, so that leaks,
// overflows into a neighbour and uses after free are reported as for any object.
void* Allocate(std::size_t size, std::size_t alignment) { return ::operator new(size, std::align_val_t(alignment)); }

void Free(void* block, std::size_t size, std::size_t alignment) noexcept {
  if (block) ::operator delete(block, size, std::align_val_t(alignment));
}

#else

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

void* Allocate(std::size_t size, std::size_t alignment) { return Pool().allocate(Rounded(size, alignment), alignment); }

void Free(void* block, std::size_t size, std::size_t alignment) noexcept {
  if (block) Pool().deallocate(block, Rounded(size, alignment), alignment);
}

#endif

}  // namespace engine::block_pool
