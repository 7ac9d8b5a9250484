#include "bandprofile/member_store.h"

namespace vof::bandprofile {

void MemberStore::start_chunk() {
  const std::size_t c = chunks_.size();
  const std::size_t bytes = capacity(c) * sizeof(Member);
  const std::size_t alignment = c == 0 ? alignof(Member) : huge_page_bytes;
  chunks_.reserve(c + 1);  // so that a failure below leaves the store as it was
  AlignedBytes chunk = allocate_aligned(bytes, alignment);
  if (c > 0) advise_huge_pages(chunk.get(), bytes);
  next_ = static_cast<Member*>(chunk.get());
  end_ = next_ + capacity(c);
  chunks_.push_back(std::move(chunk));
}

}  // namespace vof::bandprofile
