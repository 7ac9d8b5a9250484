#include "bandprofile/member_store.h"

#include "bandprofile/chunk_pool.h"

namespace vof::bandprofile {

void MemberStore::start_chunk(ChunkPool* pool) {
  const std::size_t c = chunks_.size();
  chunks_.reserve(c + 1);  // so that a failure below leaves the store as it was
  UninitialisedBytes chunk =
      c == 0 ? allocate_uninitialised(first_chunk_members * sizeof(Member), alignof(Member))
      : pool ? pool->take()
             : ChunkPool::make(chunk_members * sizeof(Member));
  next_ = static_cast<Member*>(chunk.get());
  end_ = next_ + capacity(c);
  chunks_.push_back(std::move(chunk));
}

}  // namespace vof::bandprofile
