# The distance kernels: the start-band search and the per-band kd-trees.
target_sources(vof_gapfinder PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/start_band_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nearest_block_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nearest_search.cpp
)
