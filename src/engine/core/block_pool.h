// Memory for the small objects that the frame loop visits every frame (components
// and the coroutine frames of tasks). Blocks of one size lie side by side in a few
// large chunks, so a pass over many of them reads memory in long runs instead of
// lines scattered among every other allocation. Freed blocks are reused; the chunks
// stay for the life of the process. Builds with a sanitizer take every block from
// the heap instead, so that the sanitizer watches each one.
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>

namespace engine::block_pool {

// Returns `size` bytes aligned to `alignment`; throws std::bad_alloc when memory is out.
void* Allocate(std::size_t size, std::size_t alignment);

// Gives back a block that Allocate returned for the same size and alignment.
void Free(void* block, std::size_t size, std::size_t alignment) noexcept;

}  // namespace engine::block_pool
