#include "common/block_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/table_reader_blocks.h"
#include "common/threads.h"

namespace vof {
namespace {

using table_blocks::Block;
using table_blocks::BlockReading;
using table_blocks::ParsedPiece;

// A block and where it stands in the reading.
struct Slot {
  Block block;
  std::size_t number = 0;          // of the block, from 0
  std::size_t first_index = 0;     // of its first piece among the reading's
  std::uint64_t offset = 0;        // of its first byte
  std::vector<std::size_t> known;  // per piece but the tail: its known count, or not_known

  bool left_out(std::size_t i) const {
    return i < known.size() && known[i] != PieceSink::not_known;
  }
  // The values of piece i, parsed or known.
  std::size_t count(std::size_t i) const { return left_out(i) ? known[i] : block.pieces[i].count; }
  // Where piece i stops at text that does not convert, or none.
  const char* failure(std::size_t i) const {
    return left_out(i) ? nullptr : block.pieces[i].failure;
  }
};

std::size_t text_bytes(const Slot* slot) { return slot ? slot->block.size : 0; }

// Job `i` of placing `placing` pieces and parsing `parsing` pieces together:
// the two kinds alternate, so that copies, which wait on memory, run beside
// parses, which wait on the cores. Gives whether it is a placing, and the piece.
std::pair<bool, std::size_t> job_of(std::size_t i, std::size_t placing, std::size_t parsing) {
  const std::size_t both = 2 * std::min(placing, parsing);
  if (i < both) return {i % 2 == 0, i / 2};
  return {placing > parsing, i - both / 2};
}

// The loop. Blocks go in turn through three steps: loaded (on the calling
// thread), parsed (on the pool), then taken (on the calling thread, beside
// the parse of the next block) or placed (on the pool, beside the parse of
// the next block, after the calling thread has made room for them). A
// sink that takes needs two blocks at a time, one that places three: the
// block being placed, the one being parsed and the one being loaded. With
// one thread every step runs in the calling thread, one after the other.
//
// A sink that places may have a block placed as it is parsed, when its
// room keeps the values in place (PieceSink::room_stays): a piece is
// counted as soon as it and the pieces before it are parsed, and the
// thread that parsed it places counted pieces until none is left, its own
// first (still in its cache) when the pieces before it were counted
// already, else those that other threads parsed before the piece that held
// them up; no thread waits for another.
//
// The pages of the block being loaded are mapped ahead (MappedText::map_ahead)
// by the pool, a slice at a time between its parses, once the text before
// the block being parsed is given back; slices that no pool thread reaches
// are left to the parse of that block to fault in. On the calling thread,
// the mapping of a whole block took longer than the parse of the block
// before on 15 threads, which then waited for it. That text is given back
// by the calling thread, or by the pool's own thread when the pool is done
// first (GivingBack). Both only when the pool takes every core (every_core_).
class BlockLoop {
 public:
  BlockLoop(InputFile& file, int columns, int threads, std::size_t block_bytes, PieceSink& sink)
      : reading_(file, columns, threads, block_bytes),
        sink_(sink),
        columns_(static_cast<std::size_t>(columns)),
        placing_(sink.places()),
        every_core_(static_cast<unsigned>(reading_.threads()) >=
                    std::thread::hardware_concurrency()) {}

  TableEnd run() {
    const std::size_t ring = placing_ ? 3 : 2;
    Slot slots[3];
    load(nullptr, slots[0]);
    bool placed_already = false;  // the block before was placed as it was parsed
    for (std::size_t k = 0;; ++k) {
      Slot* before = k > 0 && !placed_already ? &slots[(k + ring - 1) % ring] : nullptr;
      Slot* to_parse = before == nullptr || !before->block.last ? &slots[k % ring] : nullptr;
      Slot* to_load =
          to_parse != nullptr && !to_parse->block.last ? &slots[(k + 1) % ring] : nullptr;
      Slot* to_place = placing_ ? before : nullptr;
      Slot* to_take = placing_ ? nullptr : before;
      if (to_place) {
        if (auto end = plan(*to_place)) {
          work_on_pool(to_place, nullptr, false, reading_.threads());
          return *end;
        }
      }
      // The first block is planned: its count decides the first room.
      const bool as_parsed = placing_ && to_parse != nullptr && k > 0 && reading_.threaded() &&
                             sink_.room_stays(most_values(*to_parse));
      if (as_parsed) begin_as_parsed(*to_parse);
      // Small blocks are not worth starting threads for.
      const bool small = text_bytes(to_place) + text_bytes(to_parse) < min_piece_bytes;
      const int step_threads = small ? 1 : reading_.threads();
      const bool pool_maps = every_core_ && to_load != nullptr && !small && reading_.threaded();
      begin_mapping_ahead(pool_maps ? reading_.next_text(to_parse->block)
                                    : std::span<const char>{});
      begin_giving_back();
      std::optional<TableEnd> end;
      run_beside(
          !small && reading_.threaded(),
          [&] {
            work_on_pool(to_place, to_parse, as_parsed, step_threads);
            if (pool_gives_back()) give_back_before(to_parse);
          },
          [&] {
            const GiveBackDecided decided{giving_back_};
            if (to_take) {
              end = take_block(*to_take);
              if (end) return;
            }
            // The text before the block being parsed was parsed a step ago:
            // its pages are given back beside the work.
            if (!decided.to_pool(every_core_)) give_back_before(to_parse);
            if (to_load) load(to_parse, *to_load, ahead_.slices == 0);
          });
      if (end) return *end;
      if (as_parsed) {
        if (auto last_end = finish_as_parsed(*to_parse)) return *last_end;
        if (to_parse->block.last) return reading_.end_of_file(rows());
      }
      if (to_parse == nullptr) return reading_.end_of_file(rows());
      placed_already = as_parsed;
    }
  }

 private:
  // The block being placed as it is parsed; guarded by `mutex` but for the
  // first values of claimed pieces, which no thread writes again.
  struct AsParsed {
    std::mutex mutex;
    std::vector<char> parsed;              // per piece: its parse is done
    std::vector<std::size_t> first_value;  // per counted piece
    std::size_t counted = 0;               // pieces before this are counted, in order
    std::size_t claimed = 0;               // pieces before this are taken by a thread
    std::size_t total = 0;                 // values up to the end of the counted pieces
    bool ended = false;                    // a counted piece stops at text that does not convert
  };

  // The text of the block being loaded, mapped by the pool in slices,
  // each by the first thread to claim it. Not before the text before the
  // block being parsed is given back (may_map), so that no more of the
  // file is mapped at once than when the calling thread mapped it.
  struct MappingAhead {
    std::span<const char> text;
    std::size_t slices = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> may_map{false};
  };

  // Slices of one step of the page cache's largest folios, so that two
  // threads seldom work on the same page table.
  static constexpr std::size_t slice_bytes = std::size_t{2} << 20;

  void begin_mapping_ahead(std::span<const char> text) {
    ahead_.text = text;
    ahead_.slices = text.empty() ? 0 : std::max<std::size_t>(1, text.size() / slice_bytes);
    ahead_.next.store(0);
    ahead_.may_map.store(false);
  }

  // A pool thread, between its parses: maps the next unclaimed slice, if
  // any and if it may.
  void map_a_slice_ahead() {
    if (!ahead_.may_map.load()) return;
    const std::size_t k = ahead_.next.fetch_add(1);
    if (k >= ahead_.slices) return;
    const std::size_t size = ahead_.text.size();
    const std::size_t first = k * size / ahead_.slices;
    const std::size_t last = (k + 1) * size / ahead_.slices;
    reading_.map_ahead(ahead_.text.subspan(first, last - first));
  }

  // Who gives back the text before the block being parsed, once the
  // block before it is taken (it may be looked at until then): the pool's
  // own thread when its work is done by then, so that the calling thread
  // goes on to load the next block at once (a sink that takes is slower
  // than the parse); else the calling thread, before it loads.
  struct GivingBack {
    std::mutex mutex;
    std::condition_variable decided;
    bool pool_done = false;
    enum class Side { undecided, pool, caller } side = Side::undecided;
  };

  // The calling thread's decision, made once: the pool's when to_pool is
  // asked after its work and the pool may, else its own; its own too (with nothing to give
  // back) when the step ends without asking, as on an exception.
  class GiveBackDecided {
   public:
    explicit GiveBackDecided(GivingBack& g) : g_(g) {}
    GiveBackDecided(const GiveBackDecided&) = delete;
    GiveBackDecided& operator=(const GiveBackDecided&) = delete;
    ~GiveBackDecided() { decide(false); }
    bool to_pool(bool pool_may) const { return decide(pool_may); }

   private:
    bool decide(bool pool_may) const {
      bool pool = false;
      {
        const std::lock_guard lock(g_.mutex);
        if (g_.side != GivingBack::Side::undecided) return g_.side == GivingBack::Side::pool;
        pool = pool_may && g_.pool_done;
        g_.side = pool ? GivingBack::Side::pool : GivingBack::Side::caller;
      }
      g_.decided.notify_one();
      return pool;
    }
    GivingBack& g_;
  };

  void begin_giving_back() {
    giving_back_.pool_done = false;
    giving_back_.side = GivingBack::Side::undecided;
  }

  // The pool's own thread, once its work is done: waits for the calling
  // thread's decision; whether it gives back the text.
  bool pool_gives_back() {
    std::unique_lock lock(giving_back_.mutex);
    giving_back_.pool_done = true;
    giving_back_.decided.wait(lock,
                              [&] { return giving_back_.side != GivingBack::Side::undecided; });
    return giving_back_.side == GivingBack::Side::pool;
  }

  // Gives back the text before the block `to_parse` (if any); the next
  // block may be mapped from then on.
  void give_back_before(const Slot* to_parse) {
    if (to_parse) reading_.done_before(to_parse->block.begin());
    ahead_.may_map.store(true);
  }

  // A piece's buffer of parsed values, while no piece holds it.
  struct ValueBuffer {
    std::unique_ptr<double[]> storage;
    std::size_t capacity = 0;
  };

  std::int64_t rows() const { return static_cast<std::int64_t>(values_ / columns_); }

  // Piece i of the slot's block as a sink sees it; with its values once parsed.
  TextPiece piece_of(const Slot& slot, std::size_t i, bool parsed = true) const {
    const Block& block = slot.block;
    const char* const begin = block.bounds[i];
    const char* const end = i < block.piece_count() ? block.bounds[i + 1] : block.carry;
    TextPiece piece;
    piece.index = slot.first_index + i;
    piece.block = slot.number;
    piece.position = i;
    piece.offset = slot.offset + static_cast<std::uint64_t>(begin - block.begin());
    piece.text = {begin, static_cast<std::size_t>(end - begin)};
    piece.before = {block.begin(), static_cast<std::size_t>(begin - block.begin())};
    piece.left_out = slot.left_out(i);
    if (parsed) {
      if (!piece.left_out) piece.values = block.pieces[i].values();
      piece.count = slot.count(i);
      piece.stops = slot.failure(i) != nullptr;
    }
    return piece;
  }

  // Loads the block after `previous` (if any) into `slot`, and asks the
  // sink which of its pieces it needs parsed.
  // Its pages are mapped now when `map_now`.
  void load(const Slot* previous, Slot& slot, bool map_now = true) {
    reading_.load(previous ? &previous->block : nullptr, slot.block, map_now);
    slot.number = previous ? previous->number + 1 : 0;
    slot.first_index = previous ? previous->first_index + previous->block.piece_count() + 1 : 0;
    slot.offset = previous ? previous->offset + static_cast<std::uint64_t>(previous->block.carry -
                                                                           previous->block.begin())
                           : 0;
    const std::size_t pieces = slot.block.piece_count();
    sink_.loaded(slot.number, pieces + 1);
    slot.known.assign(pieces, PieceSink::not_known);
    // Without the mapping the pieces count their line breaks, which a
    // piece left out would not.
    if (slot.block.count_lines) return;
    for (std::size_t i = 0; i < pieces; ++i)
      slot.known[i] = sink_.known_count(piece_of(slot, i, false));
  }

  // The pool's part of a step: the pieces of the planned block `to_place`
  // placed and those of `to_parse` parsed, either of which may be missing;
  // placing the pieces of `to_parse` as they are parsed when `as_parsed`.
  void work_on_pool(const Slot* to_place, Slot* to_parse, bool as_parsed, int threads) {
    if (to_parse) sink_.parsed(piece_of(*to_parse, to_parse->block.piece_count()));
    const std::size_t placing = to_place ? first_value_.size() - 1 : 0;
    const std::size_t parsing = to_parse ? to_parse->block.piece_count() : 0;
    const std::size_t jobs = placing + parsing;
    parallel_chunks(jobs, jobs, threads, [&](std::size_t first, std::size_t last, std::size_t) {
      for (std::size_t i = first; i < last; ++i) {
        const auto [placement, piece] = job_of(i, placing, parsing);
        if (placement) {
          TextPiece planned = piece_of(*to_place, piece);
          planned.first_value = first_value_[piece];
          sink_.place(planned);
        } else {
          parse(*to_parse, piece, as_parsed);
        }
      }
    });
    if (to_place) sink_.block_placed(first_value_);
  }

  void parse(Slot& slot, std::size_t i, bool as_parsed) {
    ParsedPiece& piece = slot.block.pieces[i];
    if (slot.left_out(i)) {
      piece.clear();
    } else {
      if (as_parsed) take_spare_buffer(piece);
      table_blocks::parse_piece(slot.block, i);
      sink_.parsed(piece_of(slot, i));
    }
    if (as_parsed) place_counted(slot, i);
    map_a_slice_ahead();
  }

  // Hands the block's pieces to the sink in order; the end of the reading
  // when the block holds text that does not convert.
  std::optional<TableEnd> take_block(const Slot& slot) {
    for (std::size_t i = 0; i <= slot.block.piece_count(); ++i) {
      TextPiece piece = piece_of(slot, i);
      piece.first_value = values_;
      sink_.take(piece);
      values_ += piece.count;
      reading_.passed(slot.block.pieces[i]);
      if (piece.stops) return reading_.end_at(rows(), slot.failure(i), slot.block);
    }
    return std::nullopt;
  }

  // Decides where the block's values go, up to the first text that does
  // not convert (the values after it are never read), and has the sink
  // make room for them; the end of the reading when the block holds such
  // text.
  std::optional<TableEnd> plan(const Slot& slot) {
    first_value_.clear();
    std::size_t total = values_;
    const char* failure = nullptr;
    for (std::size_t i = 0; i <= slot.block.piece_count() && failure == nullptr; ++i) {
      first_value_.push_back(total);
      total += slot.count(i);
      reading_.passed(slot.block.pieces[i]);
      failure = slot.failure(i);
    }
    first_value_.push_back(total);
    sink_.make_room(total);
    values_ = total;
    if (failure) return reading_.end_at(rows(), failure, slot.block);
    return std::nullopt;
  }

  // The most values the block's text can hold (every value but a piece's
  // first takes two bytes or more) after those before it.
  std::size_t most_values(const Slot& slot) const {
    const Block& block = slot.block;
    std::size_t most = values_ + block.pieces[block.piece_count()].count;
    for (std::size_t i = 0; i < block.piece_count(); ++i) {
      most += static_cast<std::size_t>(block.bounds[i + 1] - block.bounds[i]) / 2 + 1;
    }
    return most;
  }

  // Makes ready to place the slot's block as it is parsed; after plan for
  // the block before it, if any.
  void begin_as_parsed(const Slot& slot) {
    const std::size_t pieces = slot.block.piece_count();
    as_parsed_.parsed.assign(pieces, 0);
    // Room for every piece and the decided tail, then the end.
    as_parsed_.first_value.assign(pieces + 2, 0);
    as_parsed_.counted = 0;
    as_parsed_.claimed = 0;
    as_parsed_.total = values_;
    as_parsed_.ended = false;
  }

  // Once piece i is parsed: places pieces that are counted and that no
  // thread has taken, one at a time, as long as there are any: its own
  // first when the pieces before it are counted, while its values are in
  // this thread's cache, else those that others parsed first.
  void place_counted(Slot& slot, std::size_t i) {
    AsParsed& a = as_parsed_;
    std::unique_lock lock(a.mutex);
    a.parsed[i] = 1;
    count_parsed_pieces(slot);
    while (a.claimed < a.counted) {
      const std::size_t k = a.claimed++;
      sink_.make_room_in_place(a.first_value[k] + slot.count(k));
      lock.unlock();
      // A counted piece's first value is written once, before it is
      // claimed, and never again.
      TextPiece piece = piece_of(slot, k);
      piece.first_value = a.first_value[k];
      sink_.place(piece);
      lock.lock();
      give_back_buffer(slot.block.pieces[k]);
    }
  }

  // Counts the parsed pieces that follow the counted ones, up to the first
  // that stops at text that does not convert; the pieces after it are
  // never placed.
  void count_parsed_pieces(const Slot& slot) {
    AsParsed& a = as_parsed_;
    while (!a.ended && a.counted < a.parsed.size() && a.parsed[a.counted]) {
      a.first_value[a.counted] = a.total;
      a.total += slot.count(a.counted);
      a.ended = slot.failure(a.counted) != nullptr;
      ++a.counted;
    }
  }

  // Once every piece of the block is parsed (and so placed): places its
  // decided tail, has the sink finish the block and counts its line
  // breaks; the end of the reading when the block holds text that does not
  // convert.
  std::optional<TableEnd> finish_as_parsed(const Slot& slot) {
    AsParsed& a = as_parsed_;
    const Block& block = slot.block;
    const char* failure = nullptr;
    std::size_t planned = a.counted;
    if (a.ended) failure = slot.failure(planned - 1);
    if (failure == nullptr) {
      // Every piece is counted now; the tail follows them.
      const std::size_t tail = block.piece_count();
      a.first_value[planned] = a.total;
      a.total += block.pieces[tail].count;
      failure = block.pieces[tail].failure;
      sink_.make_room_in_place(a.total);
      TextPiece piece = piece_of(slot, tail);
      piece.first_value = a.first_value[planned];
      sink_.place(piece);
      ++planned;
    }
    a.first_value.resize(planned + 1);
    a.first_value[planned] = a.total;
    sink_.block_placed(a.first_value);
    for (std::size_t i = 0; i < planned; ++i) reading_.passed(block.pieces[i]);
    values_ = a.total;
    if (failure) return reading_.end_at(rows(), failure, block);
    return std::nullopt;
  }

  // A piece placed as it is parsed needs its values only until they are
  // placed: its buffer is then given back, and the next piece parsed takes
  // the buffer given back last, most often by the same thread, whose cache
  // still holds it. The values then mostly never reach memory, and a few
  // buffers serve all the pieces. A piece's own buffer, from a block
  // planned before, joins the spare ones at the far end.
  void take_spare_buffer(ParsedPiece& piece) {
    const std::lock_guard lock(as_parsed_.mutex);
    if (piece.storage) {
      spare_buffers_.insert(spare_buffers_.begin(), {std::move(piece.storage), piece.capacity});
      piece.capacity = 0;
    }
    if (spare_buffers_.empty()) return;
    piece.storage = std::move(spare_buffers_.back().storage);
    piece.capacity = spare_buffers_.back().capacity;
    spare_buffers_.pop_back();
  }

  // Under as_parsed_.mutex, once the piece's values are placed.
  void give_back_buffer(ParsedPiece& piece) {
    if (!piece.storage) return;  // a piece left out
    spare_buffers_.push_back({std::move(piece.storage), piece.capacity});
    piece.capacity = 0;
  }

  BlockReading reading_;
  MappingAhead ahead_;
  GivingBack giving_back_;
  PieceSink& sink_;
  std::size_t columns_;
  bool placing_;
  // The pool takes every core, so that the calling thread has none of its
  // own: its page-table work then goes to the pool (below that, as on two
  // threads, the calling thread does it beside the pool, as fast or faster).
  bool every_core_;
  std::size_t values_ = 0;                // taken or planned, those of a partial row included
  std::vector<std::size_t> first_value_;  // per planned piece, then the end
  AsParsed as_parsed_;
  std::vector<ValueBuffer> spare_buffers_;  // guarded by as_parsed_.mutex
};

}  // namespace

TableEnd read_blocks(InputFile& file, int columns, int threads, std::size_t block_bytes,
                     PieceSink& sink) {
  return BlockLoop(file, columns, threads, block_bytes, sink).run();
}

}  // namespace vof
